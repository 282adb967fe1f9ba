// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t k2GiB = std::int64_t(1) << 31;
// Window 263,139 starts at 2,147,477,379 and ends at 2,147,485,571, just past 2^31; the marker
// straddles that end, so it is found in the next window, after 263,140 steps of the search.
constexpr std::int64_t kMarkerOffset = 2147485571 - 15;
constexpr int kSearchSteps = 263140;

void writeAt(const fs::path& file, std::int64_t offset, const Bytes& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

Bytes readAt(const fs::path& file, std::int64_t offset, std::size_t length)
{
    Bytes bytes(length);
    const int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    const ssize_t got = ::pread(fd, bytes.data(), length, offset);
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

// A sparse package of a little over 2 GiB: holes of zeros with patterned islands at the start,
// across 2^31 and right before the marker, and an image of 70,000 bytes behind the marker.
class LargePackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        struct statvfs disk {};
        ASSERT_EQ(::statvfs(dir.path().c_str(), &disk), 0);
        if (static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize) < kMarkerOffset + (1 << 28))
            GTEST_SKIP() << "needs 2.3 GB free in " << dir.path() << " for the SWUP file";
        package = dir / "large.exe";
        writeAt(package, 0, islandStart);
        writeAt(package, k2GiB - 3000, islandAcross2GiB);
        writeAt(package, kMarkerOffset - 500, islandBeforeMarker);
        writeAt(package, kMarkerOffset, image);
        ASSERT_EQ(fs::file_size(package), static_cast<std::uintmax_t>(kMarkerOffset) + image.size());
    }

    TempDir dir;
    fs::path package;
    const Bytes islandStart = filler(4096, 1);
    const Bytes islandAcross2GiB = filler(4000, 2);
    const Bytes islandBeforeMarker = filler(500, 3);
    const Bytes image = concat({marker(), filler(70000, 4)});
};

TEST_F(LargePackage, SplitsBeyond2GiBWith64BitOffsets)
{
    const fs::path xbi = dir / "large.xbi";
    const fs::path swup = dir / "large.ex_";
    StepCounts steps;
    const RunOutcome outcome = runCounting({1, 1, package.string(), xbi.string(), swup.string()}, steps);
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);

    EXPECT_EQ(steps.search, kSearchSteps);
    EXPECT_EQ(steps.swup, kMarkerOffset / 8192 + 1);
    EXPECT_EQ(steps.xbi, (70031 + 8191) / 8192);
    EXPECT_EQ(readFile(xbi), image);

    // The SWUP part is 2 GiB: its length and the islands, with the zeros around them, stand for the whole.
    ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(swup)), kMarkerOffset);
    EXPECT_EQ(readAt(swup, 0, 4096), islandStart);
    EXPECT_EQ(readAt(swup, k2GiB - 3000, 4000), islandAcross2GiB);
    EXPECT_EQ(readAt(swup, kMarkerOffset - 500, 500), islandBeforeMarker);
    for (const std::int64_t zeros : {std::int64_t(4096), std::int64_t(1) << 30, k2GiB - 8192, k2GiB + 1000})
        EXPECT_EQ(readAt(swup, zeros, 400), Bytes(400, 0)) << "at " << zeros;
}

} // namespace
} // namespace trovik::test
