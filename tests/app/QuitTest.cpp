// SPDX-License-Identifier: GPL-3.0-or-later
#include <RunNames.h>
#include <TempDir.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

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

// A logout or a kill while the window waits: it closes as Quit does, then dies by the signal.
TEST(Quit, SignalWhenIdleClosesTheWindowAndEndsByTheSignal)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        QProcess host;
        host.setProgram(QStringLiteral(TROVIK_QUIT_HOST));
        host.setArguments({"idle-signal"});
        host.start();
        ASSERT_TRUE(host.waitForReadyRead(60000)) << "the window did not come up";
        EXPECT_EQ(host.readLine(), "ready\n");
        ::kill(static_cast<pid_t>(host.processId()), signal);
        ASSERT_TRUE(host.waitForFinished(60000)) << "the host did not end";
        EXPECT_EQ(host.exitStatus(), QProcess::CrashExit) << "exit " << host.exitCode();
        EXPECT_EQ(host.exitCode(), signal) << host.readAllStandardError().toStdString();
    }
}

// The window run under a file-size limit (ulimit -f) that the XBI part goes beyond: the write
// fails and the box tells it as any failed write, instead of the signal that comes with it ending
// the program; every name keeps what it held and nothing is left beside them.
TEST(RunFromTheWindow, WriteBeyondTheFileSizeLimitIsReportedAndLeavesNothing)
{
    TempDir dir;
    const fs::path package = dir / "p.exe";
    writeFile(package, concat({filler(9000), marker(), filler(40000)}));
    const fs::path xbi = dir / "p.xbi";
    const fs::path swup = dir / "p.ex_";
    {
        std::ofstream(xbi) << "older xbi";
    }
    QProcess host;
    host.setProgram(QStringLiteral("bash"));
    // 32 KiB: the SWUP part fits, the XBI part does not.
    host.setArguments({"-c", "ulimit -f 32 && exec \"$@\"", "bash", QStringLiteral(TROVIK_QUIT_HOST), "run",
                       QString::fromStdString(package.string()), QString::fromStdString(xbi.string()),
                       QString::fromStdString(swup.string())});
    host.start();
    ASSERT_TRUE(host.waitForFinished(120000)) << "the host did not end";
    const std::string errors = host.readAllStandardError().toStdString();
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(host.exitCode(), 0) << errors;
    EXPECT_NE(errors.find("message: Error: cannot write \"" + xbi.string() + "\": File too large\n"), std::string::npos)
        << errors;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"p.exe", "p.xbi"}));
    std::ifstream older(xbi);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older xbi");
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
    // The rest reads as zeros and costs no disk; far more than the run copies between two of the
    // window's turns, so that the Quit in one of them stops it in the middle.
    const std::uintmax_t length = std::uintmax_t(4) << 30;
    fs::resize_file(package, length);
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
    const std::uintmax_t xbiKept = fs::file_size(dir / "big.xbi.part");
    ASSERT_GT(xbiKept, 0u);
    EXPECT_LT(xbiKept, length - markerAt) << "the run went on to the end";
    EXPECT_EQ(xbiKept % kBlock, 0u);
    // The package from the marker on: the marker, then zeros (its first megabytes; reading all of
    // it byte by byte under the sanitizers takes seconds).
    Bytes xbi(std::min<std::uintmax_t>(xbiKept, 4u << 20));
    std::ifstream(dir / "big.xbi.part", std::ios::binary).read(reinterpret_cast<char*>(xbi.data()), std::streamsize(xbi.size()));
    EXPECT_TRUE(std::equal(sign.begin(), sign.end(), xbi.begin()));
    EXPECT_EQ(std::count(xbi.begin() + std::ptrdiff_t(sign.size()), xbi.end(), 0), std::ptrdiff_t(xbi.size() - sign.size()));
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitDuringRun, ::testing::Values("quit-button", "alt-q", "close-box"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Quit in the sync, or a signal (a logout, kill, Ctrl-C in the terminal) in the XBI copy or in
// the sync, where each wait for the disk is made slow: the run stops with both names as they
// were and keeps what it wrote in ".part" files, whole where the copies were done. Quit ends
// with status 0; a signal, once the window has closed, by that signal.
TEST(QuitOrSignal, StopsTheRunUpToTheRenamesAndKeepsTheParts)
{
    const struct {
        const char* mode;
        int signal;
        bool inSync;
    } cases[] = {
        {"quit-in-sync", 0, true},
        {"signal", SIGTERM, false},
        {"signal", SIGHUP, true},
        {"signal", SIGINT, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.signal ? std::string(" ") + sigabbrev_np(c.signal) : std::string())
                     + (c.inSync ? " in the sync" : " in the XBI copy"));
        TempDir dir;
        const fs::path package = dir / "big.exe";
        const std::size_t markerAt = 3 * kBlock + 5;
        writeFile(package, concat({filler(markerAt), marker()}));
        // A run at the window's pace copies gigabytes a second: for a signal in the copy, far more
        // than it copies before the signal comes; for the sync, little, as all of it is kept.
        const std::uintmax_t length = c.inSync ? std::uintmax_t(24) << 20 : std::uintmax_t(4) << 30;
        fs::resize_file(package, length);
        const Bytes olderXbi = filler(5000, 3);
        const Bytes olderSwup = filler(700, 5);
        writeFile(dir / "big.xbi", olderXbi);
        writeFile(dir / "big.swup", olderSwup);
        const fs::path inSync = dir / "in-sync";

        QProcess host;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.inSync) {
            environment.insert("LD_PRELOAD", TROVIK_SLOW_SYNC);
            environment.insert("TROVIK_TEST_IN_SYNC", QString::fromStdString(inSync.string()));
            environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        }
        host.setProcessEnvironment(environment);
        host.setProgram(QStringLiteral(TROVIK_QUIT_HOST));
        host.setArguments({c.mode, QString::fromStdString(package.string()), QString::fromStdString((dir / "big.xbi").string()),
                           QString::fromStdString((dir / "big.swup").string())});
        host.start();
        ASSERT_TRUE(host.waitForStarted());
        if (c.signal != 0) {
            const fs::path moment = c.inSync ? inSync : dir / temporaryName("big.xbi");
            std::error_code ec;
            for (int waited = 0; waited < 60000 && !(fs::exists(moment) && (c.inSync || fs::file_size(moment, ec) > 0));
                 waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(fs::exists(moment)) << "the run never came so far";
            ::kill(static_cast<pid_t>(host.processId()), c.signal);
        }
        ASSERT_TRUE(host.waitForFinished(120000)) << "the host did not end";
        const std::string errors = host.readAllStandardError().toStdString();
        if (c.signal != 0) {
            EXPECT_EQ(host.exitStatus(), QProcess::CrashExit) << "exit " << host.exitCode() << errors;
            EXPECT_EQ(host.exitCode(), c.signal) << errors;
        } else {
            EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors;
            EXPECT_EQ(host.exitCode(), 0) << errors;
        }

        EXPECT_EQ(readFile(dir / "big.xbi"), olderXbi);
        EXPECT_EQ(readFile(dir / "big.swup"), olderSwup);
        EXPECT_EQ(readFile(dir / "big.swup.part"), filler(markerAt));
        // Its head only: reading megabytes byte by byte under the sanitizers takes seconds.
        const std::uintmax_t xbiKept = fs::file_size(dir / "big.xbi.part");
        if (c.inSync)
            EXPECT_EQ(xbiKept, length - markerAt);
        else
            EXPECT_EQ(xbiKept % kBlock, 0u);
        const Bytes sign = marker();
        Bytes head(sign.size());
        std::ifstream(dir / "big.xbi.part", std::ios::binary).read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        EXPECT_EQ(head, sign);
        std::size_t names = 0;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names += entry.path().filename() != "in-sync";
        EXPECT_EQ(names, 5u) << "a temporary is left";
    }
}

} // namespace
} // namespace trovik::test
