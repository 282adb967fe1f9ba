// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Builds packages in memory, writes them to a temporary folder, runs the extraction on them and
// compares the exit, the two parts and the number of steps in each phase with expected values. A
// PackageCase goes from its table through a parameterised test into checkSplit, which does the
// checking for both tables; these differ in their cases and in the step length. The switch tests
// start from one package with its marker at 9,000 and mostly vary the request or what already lies
// at the output names. Each test has its own TempDir, so none sees the files of another.
struct PackageCase {
    const char* name;
    std::function<Bytes()> content;
    long long markerOffset; // -1: not a package
    // The order is search, swup, xbi. Search counts the windows passed without a hit, so a marker
    // in the first window gives 0. Swup is the offset divided by the step length, plus 1, so 8,192
    // bytes in steps of 8,192 take 2 steps. Xbi is the part's length divided by the step length,
    // rounded up.
    StepCounts steps;       // with both outputs on
};

Bytes text(std::string_view chars)
{
    return Bytes(chars.begin(), chars.end());
}

Bytes markerPrefix(std::size_t length)
{
    return slice(marker(), 0, length);
}

// A window holds 8,192 bytes and the next one starts 8,161 further on, 31 bytes before the first
// one's end. A marker at 8,161 therefore just fits the first window, and one at 8,162 is found in
// the second. For the marker at 20,000 the windows start at 0, 8,161 and 16,322: two pass without
// a hit, the SWUP part takes 20000 / 8192 + 1 = 3 steps and the 31-byte XBI part takes 1.
const PackageCase kCases[] = {
    {"MarkerAlone", [] { return marker(); }, 0, {0, 1, 1}},
    {"MarkerAtStart", [] { return concat({marker(), filler(100)}); }, 0, {0, 1, 1}},
    {"MarkerEndsFirstWindow", [] { return concat({filler(8161), marker(), filler(10)}); }, 8161, {0, 1, 1}},
    {"MarkerStraddlesFirstWindowAt8162", [] { return concat({filler(8162), marker()}); }, 8162, {1, 1, 1}},
    {"MarkerStraddlesFirstWindowAt8180", [] { return concat({filler(8180), marker(), filler(5)}); }, 8180, {1, 1, 1}},
    {"MarkerAt8191", [] { return concat({filler(8191), marker(), filler(8192)}); }, 8191, {1, 1, 2}},
    {"MarkerAt8192XbiOfOneFullBlock", [] { return concat({filler(8192), marker(), filler(8161)}); }, 8192, {1, 2, 1}},
    {"MarkerAt8193XbiOfBlockAndOneByte", [] { return concat({filler(8193), marker(), filler(8162)}); }, 8193, {1, 2, 2}},
    {"MarkerAsLast31Bytes", [] { return concat({filler(20000), marker()}); }, 20000, {2, 3, 1}},
    {"TwoMarkersInOneWindow", [] { return concat({filler(100), marker(), filler(50), marker(), filler(9000), marker()}); },
     100, {0, 1, 2}},
    {"TwoMarkersInDifferentWindows", [] { return concat({filler(9000), marker(), filler(9000), marker()}); }, 9000,
     {1, 2, 2}},
    {"OtherLetterCase", [] { return concat({filler(100), text("siemens Mobile Phones Software\x1A"), filler(50)}); }, -1,
     {1, 0, 0}},
    {"TextFollowedByOtherByte", [] { return concat({filler(100), text("Siemens Mobile Phones Software\x1B")}); }, -1,
     {1, 0, 0}},
    {"PartialMarkerAtEnd", [] { return concat({filler(8000), markerPrefix(30)}); }, -1, {1, 0, 0}},
    {"PartialMarkerAtEndOfSecondWindow", [] { return concat({filler(8180), markerPrefix(30)}); }, -1, {2, 0, 0}},
    {"Empty", [] { return Bytes{}; }, -1, {0, 0, 0}},
    {"OneByte", [] { return filler(1); }, -1, {1, 0, 0}},
    {"ThirtyBytes", [] { return markerPrefix(30); }, -1, {1, 0, 0}},
    {"ExactlyOneWindowNoMarker", [] { return filler(8192); }, -1, {1, 0, 0}},
    {"OneByteMoreThanAWindowNoMarker", [] { return filler(8193); }, -1, {2, 0, 0}},
    {"FiveWindowsNoMarker", [] { return filler(8192 + 3 * 8161 + 1); }, -1, {5, 0, 0}},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of PackageCase.
void PrintTo(const PackageCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExtractionRunTable : public ::testing::TestWithParam<PackageCase> {};

// Splits the case's package with both outputs on, in steps of stepLength bytes, searching in
// windows where given (as a batch does), else in the run's own.
void checkSplit(const PackageCase& c, std::size_t stepLength, SearchWindows* windows = nullptr)
{
    TempDir dir;
    const Bytes content = c.content();
    writeFile(dir / "update.exe", content);
    RunRequest request{1, 1, (dir / "update.exe").string(), (dir / "update.xbi").string(),
                       (dir / "update.ex_").string()};
    request.stepLength = stepLength;
    request.searchWindows = windows;

    const int descriptorsBefore = openDescriptorCount();
    StepCounts steps;
    std::vector<std::int64_t> blocks; // as each step counted them, the sync's left out
    const RunOutcome outcome = extractionRunWithProgress(request, [&](const RunProgress& progress) {
        if (progress.phase != RunPhase::Sync)
            blocks.push_back(progress.blocks);
        return countStep(steps, progress);
    });

    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    EXPECT_EQ(steps, c.steps);
    // In steps of a block, every step passes one block and the run counts them all.
    if (stepLength == kBlockLength) {
        for (std::size_t step = 0; step < blocks.size(); ++step)
            EXPECT_EQ(blocks[step], std::int64_t(step) + 1) << "step " << step;
        EXPECT_EQ(outcome.blocks, std::int64_t(blocks.size()));
    }
    EXPECT_EQ(readFile(dir / "update.exe"), content);
    if (c.markerOffset < 0) {
        EXPECT_EQ(outcome.exit, RunExit::NotAPackage);
        EXPECT_EQ(windowText(outcome), "Error: This is not a Siemens Flash Package.");
        EXPECT_FALSE(fs::exists(dir / "update.xbi"));
        EXPECT_FALSE(fs::exists(dir / "update.ex_"));
        return;
    }
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(windowText(outcome), "");
    const auto m = static_cast<std::size_t>(c.markerOffset);
    EXPECT_EQ(readFile(dir / "update.ex_"), slice(content, 0, m));
    EXPECT_EQ(readFile(dir / "update.xbi"), slice(content, m, content.size()));
}

TEST_P(ExtractionRunTable, SplitsAtFirstMarkerWithExactStepCounts)
{
    checkSplit(GetParam(), kBlockLength);
}

// The case names become parts of the test names, so they must be unique within a table and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Packages, ExtractionRunTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Steps of 2 MiB, as a front end without an animation takes them: copies of 2 MiB, and search
// windows of 1 MiB (the most a window holds) overlapping by the marker's length.
constexpr std::size_t kLongStep = std::size_t(2) << 20;
constexpr std::size_t kLongWindow = std::size_t(1) << 20;
constexpr std::size_t kPiece = std::size_t(64) << 10;

const PackageCase kLongStepCases[] = {
    {"MarkerEndsFirstWindow", [] { return concat({filler(kLongWindow - 31), marker(), filler(10)}); }, kLongWindow - 31,
     {0, 1, 1}},
    {"MarkerStraddlesFirstWindow", [] { return concat({filler(kLongWindow - 30), marker()}); }, kLongWindow - 30,
     {1, 1, 1}},
    {"MarkerInFourthWindowPartsOfTwoSteps",
     [] { return concat({filler(3 * kLongWindow + 5), marker(), filler(2 * kLongWindow - 31 + 2)}); },
     3 * kLongWindow + 5, {3, 2, 2}},
    {"XbiOneByteLongerThanAStep", [] { return concat({filler(100), marker(), filler(kLongStep - 30)}); }, 100,
     {0, 1, 2}},
    {"NoMarkerInThreeWindows", [] { return filler(kLongStep + kLongWindow / 2); }, -1, {3, 0, 0}},
    // A long window is read in pieces of 64, 64, 128, 256 and 512 KiB, each searched as it comes;
    // the window and its steps stay as they are.
    {"MarkerStraddlesTheFirstPiece", [] { return concat({filler(kPiece - 15), marker(), filler(100)}); }, kPiece - 15,
     {0, 1, 1}},
    {"MarkerStartsTheSecondPiece", [] { return concat({filler(kPiece), marker()}); }, kPiece, {0, 1, 1}},
    {"MarkerStraddlesTheThirdPiece", [] { return concat({filler(2 * kPiece - 1), marker(), filler(9)}); },
     2 * kPiece - 1, {0, 1, 1}},
    // The second window starts with the 31 bytes carried over, so its fourth piece ends 8 x 31 bytes
    // later than the first window's.
    {"MarkerStraddlesTheFourthPieceOfTheSecondWindow",
     [] { return concat({filler(kLongWindow - 31 + 8 * (kPiece + 31) - 10), marker(), filler(kPiece)}); },
     kLongWindow - 31 + 8 * (kPiece + 31) - 10, {1, 1, 1}},
    {"PackageEndsInTheFourthPieceWithAPartialMarker",
     [] { return concat({filler(3 * kPiece + 7), markerPrefix(30)}); }, -1, {1, 0, 0}},
};

class ExtractionRunLongSteps : public ::testing::TestWithParam<PackageCase> {};

TEST_P(ExtractionRunLongSteps, SplitsAtFirstMarkerWithExactStepCounts)
{
    checkSplit(GetParam(), kLongStep);
}

INSTANTIATE_TEST_SUITE_P(Packages, ExtractionRunLongSteps, ::testing::ValuesIn(kLongStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a step stood, in the order of the phases, and the blocks it counted.
struct CountedStep {
    RunPhase phase;
    std::int64_t done;
    std::int64_t blocks;
};

std::vector<CountedStep> countedSteps(const RunRequest& request, RunOutcome& outcome)
{
    std::vector<CountedStep> steps;
    outcome = extractionRunWithProgress(request, [&steps](const RunProgress& progress) {
        if (progress.phase != RunPhase::Sync)
            steps.push_back({progress.phase, progress.done, progress.blocks});
        return true;
    });
    return steps;
}

class ExtractionRunBlockCount : public ::testing::TestWithParam<PackageCase> {};

// Long steps count the blocks that steps of a block would have passed by the same place, and
// the run ends with the same count: a busy picture moving by them looks the same at any pace.
TEST_P(ExtractionRunBlockCount, LongStepsCountTheBlocksThatStepsOfABlockPass)
{
    const PackageCase& c = GetParam();
    TempDir dir;
    writeFile(dir / "update.exe", c.content());
    RunRequest request{1, 1, (dir / "update.exe").string(), (dir / "update.xbi").string(),
                       (dir / "update.ex_").string()};
    RunOutcome short_;
    const std::vector<CountedStep> blockSteps = countedSteps(request, short_);
    request.stepLength = kLongStep;
    RunOutcome long_;
    const std::vector<CountedStep> longSteps = countedSteps(request, long_);

    ASSERT_EQ(long_.exit, short_.exit);
    EXPECT_EQ(long_.blocks, short_.blocks);
    EXPECT_EQ(long_.blocks, std::int64_t(blockSteps.size()));
    for (std::size_t at = 0; at < longSteps.size(); ++at) {
        const CountedStep& step = longSteps[at];
        // An empty last SWUP block comes after the step that wrote the part's last byte.
        const bool lastOfPhase = at + 1 == longSteps.size() || longSteps[at + 1].phase != step.phase;
        std::int64_t passed = 0;
        for (std::size_t b = 0; b < blockSteps.size(); ++b) {
            const CountedStep& block = blockSteps[b];
            const bool empty = b > 0 && blockSteps[b - 1].phase == block.phase && blockSteps[b - 1].done == block.done;
            passed += block.phase < step.phase
                || (block.phase == step.phase && block.done <= step.done && (!empty || lastOfPhase));
        }
        EXPECT_EQ(step.blocks, passed) << "phase " << int(step.phase) << " at " << step.done;
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, ExtractionRunBlockCount, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(LongPackages, ExtractionRunBlockCount, ::testing::ValuesIn(kLongStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A batch searches every package in the one pair of windows it keeps: each package, searched in
// what the ones before left there (markers and the bytes behind them), splits as it does alone,
// with windows of both lengths, the short ones in both orders.
TEST(ExtractionRunBatch, WindowsKeptFromPackageToPackageChangeNoSplit)
{
    SearchWindows windows;
    for (const bool backwards : {false, true}) {
        const std::span<const PackageCase> longCases = backwards ? std::span<const PackageCase>() : kLongStepCases;
        for (const auto& [cases, stepLength] : {std::pair{longCases, kLongStep},
                                                std::pair{std::span<const PackageCase>(kCases), kBlockLength}}) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const PackageCase& c = cases[backwards ? cases.size() - 1 - i : i];
                SCOPED_TRACE(testing::Message() << c.name << " in steps of " << stepLength
                                                << (backwards ? ", backwards" : ""));
                checkSplit(c, stepLength, &windows);
            }
        }
    }
}

class ExtractionRunSwitches : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The marker lies in the second window, the SWUP part of 9,000 bytes takes 2 steps and the
        // XBI part of 331 bytes takes 1. The counts in the tests below rest on these lengths.
        content = concat({filler(9000), marker(), filler(300)});
        writeFile(dir / "p.exe", content);
    }
    RunRequest request(int xbi, int swup) const
    {
        return {xbi, swup, (dir / "p.exe").string(), (dir / "p.xbi").string(), (dir / "p.ex_").string()};
    }
    TempDir dir;
    Bytes content;
};

TEST_F(ExtractionRunSwitches, OnlyOneIsOnAndAGreyedSwitchIsOff)
{
    struct {
        int xbi, swup;
        bool xbiWritten, swupWritten;
        StepCounts steps;
    } const cases[] = {
        {1, 0, true, false, {1, 0, 1}},
        {0, 1, false, true, {1, 2, 0}},
        {2, 1, false, true, {1, 2, 0}},
        {1, 2, true, false, {1, 0, 1}},
        {0, 0, false, false, {1, 0, 0}},
        {2, 2, false, false, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "xbi " << c.xbi << " swup " << c.swup);
        fs::remove(dir / "p.xbi");
        fs::remove(dir / "p.ex_");
        StepCounts steps;
        const RunOutcome outcome = runCounting(request(c.xbi, c.swup), steps);
        EXPECT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(fs::exists(dir / "p.xbi"), c.xbiWritten);
        EXPECT_EQ(fs::exists(dir / "p.ex_"), c.swupWritten);
        if (c.xbiWritten) {
            EXPECT_EQ(readFile(dir / "p.xbi"), slice(content, 9000, content.size()));
        }
        if (c.swupWritten) {
            EXPECT_EQ(readFile(dir / "p.ex_"), slice(content, 0, 9000));
        }
    }
}

TEST_F(ExtractionRunSwitches, BothOffStillReportsAFileWithoutMarker)
{
    // Replaces the package from SetUp by one without a marker. The search has to run although
    // nothing is to be written, or this would end as a success.
    writeFile(dir / "p.exe", filler(100));
    EXPECT_EQ(ExtractionRun(request(0, 0), {}).exit, RunExit::NotAPackage);
}

TEST_F(ExtractionRunSwitches, PlainCallbackSeesEveryStep)
{
    int steps = 0;
    // The callback returns true to let the run go on; a false would stop it.
    const RunOutcome outcome = ExtractionRun(request(1, 1), [&steps] { return ++steps, true; });
    EXPECT_EQ(outcome.exit, RunExit::Success);
    EXPECT_EQ(steps, 1 + 2 + 1);
}

TEST_F(ExtractionRunSwitches, ExistingLongerOutputsAreCutToTheirPart)
{
    // Both old files are longer than the new parts of 331 and 9,000 bytes, so a run that only
    // wrote over their start would leave old bytes at the end.
    writeFile(dir / "p.xbi", filler(50000, 3));
    writeFile(dir / "p.ex_", filler(50000, 5));
    ASSERT_EQ(ExtractionRun(request(1, 1), {}).exit, RunExit::Success);
    EXPECT_EQ(readFile(dir / "p.xbi"), slice(content, 9000, content.size()));
    EXPECT_EQ(readFile(dir / "p.ex_"), slice(content, 0, 9000));
}

#ifndef _WIN32
TEST_F(ExtractionRunSwitches, NewOutputsGetTheUsualPermissions)
{
    // The umask belongs to the whole process, so it is put back before the first assertion can
    // leave the test. With 022 a new file of mode 0666 ends up as 0644, the exact set compared
    // below.
    const mode_t previous = ::umask(022);
    const RunOutcome outcome = ExtractionRun(request(1, 0), {});
    ::umask(previous);
    ASSERT_EQ(outcome.exit, RunExit::Success);
    EXPECT_EQ(fs::status(dir / "p.xbi").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}
#endif

} // namespace
} // namespace trovik::test
