// SPDX-License-Identifier: GPL-3.0-or-later
// Every marker of a package (the listing) and the SHA-256 of the parts as the run passes them.
#include "MarkerList.h"
#include "SplitTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

using Offsets = std::vector<std::int64_t>;

struct ListCase {
    const char* name;
    std::function<Bytes()> content;
    Offsets offsets;
};

// Windows of 8,192 bytes start every 8,161 bytes; those of 1 MiB every 1 MiB - 31.
constexpr std::size_t kMiB = std::size_t(1) << 20;

const ListCase kListCases[] = {
    {"Empty", [] { return Bytes{}; }, {}},
    {"NoMarker", [] { return filler(30000); }, {}},
    {"One", [] { return concat({filler(100), marker(), filler(100)}); }, {100}},
    {"MarkerAlone", [] { return marker(); }, {0}},
    {"SeveralInOneWindow", [] { return concat({marker(), filler(5), marker(), marker(), filler(9)}); }, {0, 36, 67}},
    {"EndsTheFirstWindow", [] { return concat({filler(8161), marker(), filler(10)}); }, {8161}},
    {"StraddlesTheFirstWindowsEnd", [] { return concat({filler(8170), marker(), filler(10)}); }, {8170}},
    {"EndsOneWindowAndStartsInTheNext", [] { return concat({filler(8161), marker(), marker()}); }, {8161, 8192}},
    {"OnEveryWindowEnd",
     [] { return concat({filler(8161), marker(), filler(8161 - 31), marker(), filler(8161 - 31), marker()}); },
     {8161, 16322, 24483}},
    {"LastBytesOfAWindowAfterOneInIt", [] { return concat({filler(40), marker(), filler(8090), marker()}); }, {40, 8161}},
    {"StraddlesTheEndOfA1MiBWindow", [] { return concat({filler(kMiB - 20), marker(), filler(kMiB), marker()}); },
     {std::int64_t(kMiB) - 20, 2 * std::int64_t(kMiB) + 11}},
    {"ManyAcrossWindows",
     [] {
         Bytes all;
         for (int i = 0; i < 300; ++i)
             all = concat({all, filler(997, static_cast<unsigned>(i)), marker()});
         return all;
     },
     [] {
         Offsets all;
         for (std::int64_t i = 0; i < 300; ++i)
             all.push_back(997 + i * (997 + 31));
         return all;
     }()},
    {"NearMissesAreNone",
     [] {
         Bytes nearMiss = marker();
         nearMiss.back() = 0x1B;
         return concat({nearMiss, slice(marker(), 0, 30)});
     },
     {}},
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarkerListing : public ::testing::TestWithParam<ListCase> {};

// Read in the window's 8 KiB steps and in the 1 MiB windows of the command line, and in one
// step per window either way.
TEST_P(MarkerListing, FindsEveryOffsetOnceInOrder)
{
    const ListCase& c = GetParam();
    TempDir dir;
    const Bytes content = c.content();
    writeFile(dir / "p.exe", content);
    for (const std::size_t step : {kBlockLength, std::size_t(8) << 20}) {
        SCOPED_TRACE(step);
        RunRequest request;
        request.packagePath = (dir / "p.exe").string();
        request.stepLength = step;
        Offsets listed;
        std::int64_t lastStep = 0;
        const RunOutcome outcome = listMarkers(
            request,
            [&listed](std::int64_t offset) {
                listed.push_back(offset);
                return true;
            },
            [&lastStep](const RunProgress& progress) {
                EXPECT_GT(progress.done, lastStep);
                lastStep = progress.done;
                return true;
            });
        EXPECT_EQ(listed, c.offsets);
        EXPECT_EQ(outcome.exit, c.offsets.empty() ? RunExit::NotAPackage : RunExit::Success);
        EXPECT_EQ(outcome.markerOffset, c.offsets.empty() ? -1 : c.offsets.front());
        EXPECT_EQ(outcome.packageLength, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(lastStep, static_cast<std::int64_t>(content.size()));
    }
    EXPECT_EQ(contentOf(dir.path()).size(), 1u) << "a listing writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Packages, MarkerListing, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The marker cannot overlap itself, but the search for all is the one search for any string:
// overlapping occurrences count, also where the windows share bytes (windows of 16 here).
TEST(MarkerListing, OverlappingOccurrencesCountOnceEach)
{
    TempDir dir;
    const std::string text(40, 'a');
    writeFile(dir / "a", Bytes(text.begin(), text.end()));
    const std::string sought = "aaaa";
    Offsets expected;
    for (std::int64_t i = 0; i + 4 <= 40; ++i)
        expected.push_back(i);
    for (const std::size_t window : {std::size_t(5), std::size_t(16), kSearchWindowLength}) {
        Error error;
        const auto package = systemFileSystem().openPackage((dir / "a").string(), error);
        ASSERT_TRUE(package) << error.number;
        Offsets listed;
        const SeekResult result = SeekBinary(*package, std::span(reinterpret_cast<const unsigned char*>(sought.data()), 4),
                                             {}, [&listed](std::int64_t offset) {
                                                 listed.push_back(offset);
                                                 return true;
                                             }, window);
        EXPECT_EQ(listed, expected) << window;
        EXPECT_EQ(result.status, SeekStatus::Found);
        EXPECT_EQ(result.offset, 0);
    }
}

TEST(MarkerListing, AFailureIsTheOpensAndAStopEndsIt)
{
    TempDir dir;
    RunRequest request;
    request.packagePath = (dir / "missing.exe").string();
    RunOutcome outcome = listMarkers(request, [](std::int64_t) { return true; }, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.error.operation, Operation::Open);
    EXPECT_EQ(outcome.error.path, request.packagePath);

    writeFile(dir / "p.exe", concat({filler(20000), marker()}));
    request.packagePath = (dir / "p.exe").string();
    int found = 0;
    outcome = listMarkers(request, [&found](std::int64_t) { return ++found, true; },
                          [](const RunProgress&) { return false; });
    EXPECT_EQ(outcome.exit, RunExit::Stopped);
    EXPECT_EQ(found, 0);
}

// What sha256sum says of a file holding these bytes: the reference the digests are held against.
std::string sha256sumOf(const Bytes& bytes)
{
    TempDir dir;
    writeFile(dir / "part", bytes);
    const std::string command = "sha256sum '" + (dir / "part").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 65> hex{};
    const bool read = pipe != nullptr && std::fread(hex.data(), 1, 64, pipe) == 64;
    if (pipe != nullptr)
        ::pclose(pipe);
    EXPECT_TRUE(read);
    return std::string(hex.data(), 64);
}

std::string hexOrNone(const std::optional<Sha256Digest>& digest)
{
    return digest ? hexOf(*digest) : "none";
}

struct HashCase {
    const char* name;
    std::size_t before; // bytes before the marker
    std::size_t after;  // bytes after it
    bool xbi;
    bool swup;
    bool searchOnly;
    bool swupToDevice; // the SWUP part into /dev/null, which the search does not write
    bool large = false; // the long steps alone: the short ones take their time under the sanitizers
};

const HashCase kHashCases[] = {
    {"BothParts", 30000, 50000, true, true, false, false},
    {"MarkerFirst", 0, 10000, true, true, false, false},
    {"XbiOnly", 9000, 20000, true, false, false, false},
    {"SwupOnly", 9000, 20000, false, true, false, false},
    {"SwupToADevice", 12345, 100, true, true, false, true},
    {"DryRun", 30000, 50000, true, true, true, false},
    {"DryRunMarkerFirst", 0, 5, true, true, true, false},
    // Pieces of 1 MiB in all the buffers, in turn, twice over.
    {"LargeBothParts", 1 << 20, 17 << 20, true, true, false, false, true},
    {"LargeDryRun", 1 << 20, 17 << 20, true, true, true, false, true},
};

class PartHashes : public ::testing::TestWithParam<HashCase> {};

void PrintTo(const HashCase& c, std::ostream* out)
{
    *out << c.name;
}

// In the window's short steps (one thread) and the command line's long ones (the writing and
// the hashing each on a thread of its own).
TEST_P(PartHashes, AreThoseOfThePartsAsSha256sumTellsThem)
{
    const HashCase& c = GetParam();
    const Bytes swupPart = filler(c.before, 3);
    const Bytes xbiPart = concat({marker(), filler(c.after, 4)});
    const std::string swupHash = sha256sumOf(swupPart);
    const std::string xbiHash = sha256sumOf(xbiPart);
    for (const std::size_t step : {kBlockLength, std::size_t(8) << 20}) {
        if (c.large && step == kBlockLength)
            continue;
        SCOPED_TRACE(step);
        TempDir dir;
        writeFile(dir / "p.exe", concat({swupPart, xbiPart}));
        RunRequest request{c.xbi ? 1 : 0, c.swup ? 1 : 0, (dir / "p.exe").string(), (dir / "p.xbi").string(),
                           c.swupToDevice ? "/dev/null" : (dir / "p.ex_").string()};
        request.stepLength = step;
        request.searchOnly = c.searchOnly;
        request.hashParts = true;
        const RunOutcome outcome = extractionRunWithProgress(request, {});
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(hexOrNone(outcome.xbiSha256), c.xbi ? xbiHash : "none");
        EXPECT_EQ(hexOrNone(outcome.swupSha256), c.swup ? swupHash : "none");
        const FolderContent written = contentOf(dir.path());
        EXPECT_EQ(written.size(), 1u + (c.searchOnly ? 0 : (c.xbi ? 1 : 0) + (c.swup && !c.swupToDevice ? 1 : 0)));
        if (!c.searchOnly && c.xbi) {
            EXPECT_EQ(readFile(dir / "p.xbi"), xbiPart);
        }
        if (!c.searchOnly && c.swup && !c.swupToDevice) {
            EXPECT_EQ(readFile(dir / "p.ex_"), swupPart);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, PartHashes, ::testing::ValuesIn(kHashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A hash is of a part that was written: a run that fails gives none, and without hashParts none is made.
TEST(PartHashes, OnlyForASuccessThatAskedForThem)
{
    TempDir dir;
    writeFile(dir / "p.exe", concat({filler(100), marker()}));
    RunRequest request{1, 1, (dir / "p.exe").string(), (dir / "no" / "p.xbi").string(), (dir / "p.ex_").string()};
    request.hashParts = true;
    RunOutcome outcome = extractionRunWithProgress(request, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_FALSE(outcome.xbiSha256 || outcome.swupSha256);
    EXPECT_EQ(outcome.markerOffset, 100) << "a failure after the search still tells where the marker is";

    request.xbiPath = (dir / "p.xbi").string();
    request.hashParts = false;
    outcome = extractionRunWithProgress(request, {});
    EXPECT_EQ(outcome.exit, RunExit::Success);
    EXPECT_FALSE(outcome.xbiSha256 || outcome.swupSha256);
}

} // namespace
} // namespace trovik::test
