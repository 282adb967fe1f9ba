// SPDX-License-Identifier: GPL-3.0-or-later
#include <TempDir.h>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 8192;

int runHost(const QStringList& arguments, QString& errors)
{
    QProcess host;
    host.setProgram(QStringLiteral(TROVIK_QUIT_HOST));
    host.setArguments(arguments);
    host.start();
    EXPECT_TRUE(host.waitForFinished(120000)) << "the host did not end";
    errors = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    return host.exitCode();
}

TEST(Quit, WhenIdleHidesTheWindowAndEndsWithStatusZero)
{
    QString errors;
    EXPECT_EQ(runHost({"idle"}, errors), 0) << errors.toStdString();
}

class QuitDuringRun : public ::testing::TestWithParam<const char*> {};

// Quit in the middle of the XBI copy: the program ends with status 0 at once, every file is
// closed and both names keep what they held. What the run had written stays beside them in
// ".part" files: the whole SWUP part, and the XBI part's whole blocks written so far. A ".part"
// there already stays too, and the new one takes the next free name.
TEST_P(QuitDuringRun, StopsTheRunKeepsWhatWasWrittenAndEndsWithStatusZero)
{
    TempDir dir;
    const fs::path package = dir / "big.exe";
    const std::size_t markerAt = 3 * kBlock + 5;
    Bytes head = filler(markerAt);
    const Bytes sign = marker();
    head.insert(head.end(), sign.begin(), sign.end());
    writeFile(package, head);
    const std::uintmax_t length = 64u << 20;
    fs::resize_file(package, length); // the rest reads as zeros and costs no disk
    const Bytes olderXbi = filler(5000, 3);
    writeFile(dir / "big.xbi", olderXbi);
    writeFile(dir / "big.swup.part", filler(123456, 4)); // left by an earlier run, kept

    QString errors;
    const int status = runHost({GetParam(), QString::fromStdString(package.string()),
                                   QString::fromStdString((dir / "big.xbi").string()),
                                   QString::fromStdString((dir / "big.swup").string())},
        errors);
    ASSERT_EQ(status, 0) << errors.toStdString();

    EXPECT_EQ(readFile(dir / "big.xbi"), olderXbi);
    EXPECT_FALSE(fs::exists(dir / "big.swup"));
    EXPECT_EQ(readFile(dir / "big.swup.part"), filler(123456, 4));
    EXPECT_EQ(readFile(dir / "big.swup.part.1"), filler(markerAt));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5) << "a temporary is left";
    const Bytes xbi = readFile(dir / "big.xbi.part");
    ASSERT_GT(xbi.size(), 0u);
    EXPECT_LT(xbi.size(), length - markerAt) << "the run went on to the end";
    EXPECT_EQ(xbi.size() % kBlock, 0u);
    // The package from the marker on: the marker, then zeros.
    EXPECT_TRUE(std::equal(sign.begin(), sign.end(), xbi.begin()));
    EXPECT_EQ(std::count(xbi.begin() + std::ptrdiff_t(sign.size()), xbi.end(), 0), std::ptrdiff_t(xbi.size() - sign.size()));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringRun, ::testing::Values("quit-button", "alt-q", "close-box"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace trovik::test
