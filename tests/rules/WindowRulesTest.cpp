// SPDX-License-Identifier: GPL-3.0-or-later
// The window's rules without any window: what each window hands in, what it is told to show.
#include <FrameRule.h>
#include <RunSteps.h>
#include <TempDir.h>
#include <WindowRules.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace trovik::rules {
namespace {

// A case of a table is shown by its name.
template <typename Case>
    requires requires(const Case& c) { c.name; }
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case types. The constraint admits just types with a name member; FrameCase has none and
// falls back to GoogleTest's own printing.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

struct StartCase {
    const char* name;
    StartInputs inputs;
    bool enabled;
};

class StartRule : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartRule, EnablesStartOnlyWithAnOutputAndEveryPathItNeeds)
{
    EXPECT_EQ(startEnabled(GetParam().inputs), GetParam().enabled);
}

// Each inputs list holds the package, the XBI path, the SWUP path, then the XBI and SWUP switches.
// A path counts as missing when it is empty or made of ordinary spaces; a tab or a no-break space
// counts as text. A path is asked for only while its own switch is 1, and at least one switch must
// differ from 0. The lambda turns names into test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Cases, StartRule,
    ::testing::Values(StartCase{"XbiOnAllNamed", {u"p.exe", u"p.xbi", u"", 1, 0}, true},
        StartCase{"BothOffAllNamed", {u"p.exe", u"p.xbi", u"s.exe", 0, 0}, false},
        StartCase{"NoPackage", {u"", u"p.xbi", u"", 1, 0}, false},
        StartCase{"PackageOfSpacesOnly", {u"   ", u"p.xbi", u"", 1, 0}, false},
        StartCase{"PackageOfATab", {u"\t", u"p.xbi", u"", 1, 0}, true},
        StartCase{"PackageOfANoBreakSpace", {u"\u00a0", u"p.xbi", u"", 1, 0}, true},
        StartCase{"XbiOnWithoutPath", {u"p.exe", u" ", u"s.exe", 1, 1}, false},
        StartCase{"SwupOnWithoutPath", {u"p.exe", u"p.xbi", u"", 1, 1}, false},
        StartCase{"XbiOffWithoutPath", {u"p.exe", u"", u"s.exe", 0, 1}, true},
        StartCase{"SwupOffWithoutPath", {u"p.exe", u"p.xbi", u"", 1, 0}, true},
        // A grey switch (2) is not off, but it is not on either: it asks for no path.
        StartCase{"GreyXbiAlone", {u"p.exe", u"", u"", 2, 0}, true},
        StartCase{"GreySwupWithoutPath", {u"p.exe", u"p.xbi", u"", 1, 2}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSwitch, OnlyOffAndOnChangeTheOutputsControls)
{
    EXPECT_EQ(outputControlsFor(0), OutputControls::Disabled);
    EXPECT_EQ(outputControlsFor(1), OutputControls::Enabled);
    EXPECT_EQ(outputControlsFor(2), OutputControls::Unchanged);
    // A value outside the three switch states is treated like grey: the controls stay as they are
    // rather than falling to one side.
    EXPECT_EQ(outputControlsFor(-1), OutputControls::Unchanged);
}

// Records what a chooser sets on its dialog, in order.
struct RecordingDialog {
    // The fields below keep only the last value set, so the order of the setters, and whether one
    // was called at all, can be seen only here.
    std::vector<std::string> calls;
    std::u16string title, initDir, filter, defaultExt;
    // Starts as the opposite of what the test expects, so a chooser that never sets it fails.
    bool cancelError = false;
    std::int32_t owner = 0, flags = 0, filterIndex = 0;

    void setDialogTitle(const std::u16string& v) { calls.push_back("DialogTitle"); title = v; }
    void setCancelError(bool v) { calls.push_back("CancelError"); cancelError = v; }
    void setHWnd(std::int32_t v) { calls.push_back("hWnd"); owner = v; }
    void setFlags(std::int32_t v) { calls.push_back("flags"); flags = v; }
    void setInitDir(const std::u16string& v) { calls.push_back("InitDir"); initDir = v; }
    void setFilter(const std::u16string& v) { calls.push_back("Filter"); filter = v; }
    void setFilterIndex(std::int32_t v) { calls.push_back("FilterIndex"); filterIndex = v; }
    void setDefaultExt(const std::u16string& v) { calls.push_back("DefaultExt"); defaultExt = v; }
};

struct ChooserCase {
    const char* name;
    // Points at the shared settings and does not own them; they must outlive the registered cases.
    const ChooserSettings* settings;
    std::u16string title;
    std::int32_t flags;
    std::u16string filter;
};

class Chooser : public ::testing::TestWithParam<ChooserCase> {};

TEST_P(Chooser, SetsItsDialogUpInTheChoosersOrder)
{
    RecordingDialog dialog;
    // The owner is an arbitrary handle, unlike the default 0, so the check below shows that it is
    // passed through unchanged.
    setUpChooser(dialog, *GetParam().settings, 0x1234);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"DialogTitle", "CancelError", "hWnd", "flags", "InitDir",
                                "Filter", "FilterIndex", "DefaultExt"}));
    EXPECT_EQ(dialog.title, GetParam().title);
    EXPECT_TRUE(dialog.cancelError);
    EXPECT_EQ(dialog.owner, 0x1234);
    EXPECT_EQ(dialog.flags, GetParam().flags);
    // Empty is also the recorder's starting value, so this alone would pass without a call; the
    // list of calls above proves that InitDir was set. The same holds for DefaultExt.
    EXPECT_EQ(dialog.initDir, u"");
    EXPECT_EQ(dialog.filter, GetParam().filter);
    EXPECT_EQ(dialog.filterIndex, 1);
    EXPECT_EQ(dialog.defaultExt, u"");
}

INSTANTIATE_TEST_SUITE_P(Choosers, Chooser,
    ::testing::Values(ChooserCase{"Package", &kPackageChooser, u"Chose Siemens Flash Package", 0x1800,
                          u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*"},
        ChooserCase{"Xbi", &kXbiChooser, u"Chose Siemens Firmware File", 0x800,
            u"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*"},
        ChooserCase{"Swup", &kSwupChooser, u"Chose Siemens Firmware File", 0x800,
            u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DerivedPaths, XbiPathDropsTheLastThreeCharactersWhateverTheyAre)
{
    EXPECT_EQ(xbiPathForPackage("/flash/update.exe"), "/flash/update.xbi");
    EXPECT_EQ(xbiPathForPackage("/flash/PKG.EXE"), "/flash/PKG.xbi");
    // There is no dot to look for: "age" is cut from "package" and "xbi" joined to "pack". In the
    // next case the cut takes the dot too, leaving "/a".
    EXPECT_EQ(xbiPathForPackage("/dir/package"), "/dir/packxbi");
    EXPECT_EQ(xbiPathForPackage("/a.ex"), "/axbi");
    // The name is three characters of two bytes each. Cutting three bytes instead would leave one
    // and a half characters in front of "xbi".
    EXPECT_EQ(xbiPathForPackage("/fl/\xc3\xa4\xc3\xb6\xc3\xbc"), "/fl/xbi"); // whole characters
}

struct SwupCase {
    const char* name;
    std::u16string chosen;
    std::u16string package;
    std::u16string kept;
};

class SwupRule : public ::testing::TestWithParam<SwupCase> {};

TEST_P(SwupRule, OnlyThePackageItselfGetsAnUnderscore)
{
    EXPECT_EQ(swupPathFor(GetParam().chosen, GetParam().package), GetParam().kept);
}

// The comparison is exact, so a path differing only in letter case is kept as chosen. When both
// are equal, the last character gives way to an underscore; one that is an underscore already
// leaves the path the same, and an empty path has nothing to replace.
INSTANTIATE_TEST_SUITE_P(Cases, SwupRule,
    ::testing::Values(SwupCase{"ThePackage", u"/f/update.exe", u"/f/update.exe", u"/f/update.ex_"},
        SwupCase{"AnotherLetterCase", u"/f/UPDATE.EXE", u"/f/update.exe", u"/f/UPDATE.EXE"},
        SwupCase{"AnotherFile", u"/f/swup.exe", u"/f/update.exe", u"/f/swup.exe"},
        SwupCase{"PackageEndingInUnderscore", u"/f/update.ex_", u"/f/update.ex_", u"/f/update.ex_"},
        // A character beyond the 16-bit range is replaced whole, never half of it.
        SwupCase{"EndsInASurrogatePair", u"/f/a\U0001F600", u"/f/a\U0001F600", u"/f/a_"},
        SwupCase{"BothEmpty", u"", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Messages, AChooserTellsEveryErrorButACancel)
{
    EXPECT_FALSE(tellsChooserError(20001));
    // 13450 is 0x348A and already holds the bits of 0x3002, so the value passed is 13450 itself.
    EXPECT_TRUE(tellsChooserError(13450 | 0x3002));
    EXPECT_TRUE(tellsChooserError(0));
    EXPECT_EQ(chooserErrorMessage(u"Buffer too small"), u"Error: Buffer too small");
    EXPECT_EQ(kMessageStyle, 0x30);
}

TEST(Messages, TheWindowsTextsComeFromTheVersionRecord)
{
    EXPECT_EQ(windowTitle().substr(0, 11), "Trovik 1.0 ");
    EXPECT_EQ(windowTitle().find_first_not_of(' ', 10), 25u); // fifteen spaces before the copyright
    EXPECT_EQ(webLinkCaption().find("://"), std::string::npos);
    EXPECT_NE(webAddress().find("://" + webLinkCaption()), std::string::npos);
    EXPECT_EQ(mailLinkCaption(), mailAddress());
    EXPECT_EQ(mailtoFor(u"a@b.c"), u"mailto:a@b.c");
}

struct FrameCase {
    std::u16string tag;
    int next;
};

class FrameCounter : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameCounter, ReadsTheTagAsANumber)
{
    EXPECT_EQ(nextFrame(GetParam().tag), GetParam().next);
}

// The tag is read as a number, rounded with halves going to the even neighbour, and raised by one;
// a result outside the frames gives 0. So "4.5" rounds to 4 and gives 5, "3.5" also rounds to 4,
// and "4.51" rounds to 5 and wraps to 0. Leading spaces and tabs are skipped and trailing text is
// ignored, but a newline ends the reading at once. A tag without a number counts as 0, hence 1.
INSTANTIATE_TEST_SUITE_P(Tags, FrameCounter,
    ::testing::Values(FrameCase{u"", 1}, FrameCase{u"0", 1}, FrameCase{u"4", 5}, FrameCase{u"5", 0},
        FrameCase{u"6", 0}, FrameCase{u"-1", 0}, FrameCase{u"-0.5", 1}, FrameCase{u"4.5", 5}, FrameCase{u"3.5", 5},
        FrameCase{u"4.51", 0}, FrameCase{u"1.", 2}, FrameCase{u".5", 1}, FrameCase{u"+2", 3}, FrameCase{u" \t2x", 3},
        FrameCase{u"\n2", 1}, FrameCase{u"2e0", 3}, FrameCase{u"2e", 3}, FrameCase{u"0.2e1", 3},
        FrameCase{u"32767", 0}, FrameCase{u"32768", 0}, FrameCase{u"-32769", 0}, FrameCase{u"1e999", 0},
        FrameCase{u"-1e999", 0}, FrameCase{u"1e-999", 1}, FrameCase{u"0.0000000001e-999", 1},
        FrameCase{u"\uff12", 1}, // a full-width digit is no digit
        FrameCase{u"abc", 1}));

// Many steps at once leave the tag where as many single steps would, also from a tag of no frame.
TEST(FrameCounter, ManyStepsAtOnceEndWhereSingleStepsEnd)
{
    for (const std::u16string start : {u"", u"0", u"5", u"abc", u"7", u"2.5", u"-1"}) {
        std::u16string tag = start;
        for (std::int64_t steps = 1; steps <= 14; ++steps) {
            const int shown = nextFrame(tag);
            tag = std::u16string(frameTag(shown));
            EXPECT_EQ(frameAfter(start, steps), shown) << std::string(start.begin(), start.end()) << " + " << steps;
        }
    }
    EXPECT_EQ(frameAfter(u"3", 6 * 1000003), 3);
    EXPECT_EQ(frameAfter(u"", (std::int64_t(1) << 40) + 1), 5); // frame 1, then 2^40 = 4 (mod 6) more
}

// The table above is registered as "Tags/FrameCounter", so this plain test can share the name
// without using its fixture.
TEST(FrameCounter, TagsAreTheFramesNumbers)
{
    for (int frame = 0; frame < kFrameCount; ++frame) {
        // The tag is a single digit, which holds only while there are at most ten frames.
        EXPECT_EQ(frameTag(frame), std::u16string(1, char16_t(u'0' + frame)));
        EXPECT_EQ(nextFrame(frameTag(frame)), (frame + 1) % kFrameCount);
    }
}

// A window's side of a run: what the run asked of it, in order ("y" a yield, "f3" the picture
// moved by three frames), on a clock that the test moves.
struct RecordingHost final : RunHost {
    std::string calls;
    int endAfterYields = -1;
    int yields = 0;
    std::int64_t frames = 0;
    void yieldToEvents() override
    {
        calls += 'y';
        ++yields;
    }
    bool ending() const override { return yields == endAfterYields; }
    void SwapPic(std::int64_t steps) override
    {
        calls += 'f' + std::to_string(steps);
        frames += steps;
    }
};

RunPace::Clock::time_point fakeNow;
RunPace::Clock::duration tickPerRead{};
RunPace::Clock::time_point readFakeClock()
{
    const RunPace::Clock::time_point now = fakeNow;
    fakeNow += tickPerRead;
    return now;
}

class RunPaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = {};
        tickPerRead = {};
    }
    static void advance(std::chrono::milliseconds by) { fakeNow += by; }
};

TEST_F(RunPaceTest, TurnsOnTheFirstStepThenBeforeTheNextWouldPassAFrameShowingTheBlocksSoFar)
{
    using std::chrono::milliseconds;
    RecordingHost host;
    RunPace pace(host, readFakeClock);
    EXPECT_TRUE(pace.step({RunPhase::Search, 1 << 20, -1, 128}));
    EXPECT_EQ(host.calls, "f128y");
    // Steps of a quarter of the interval: after the third a fourth would end past it.
    const auto quarter = std::chrono::duration_cast<milliseconds>(RunPace::kTurnInterval / 4);
    for (const std::int64_t blocks : {200, 250, 300}) {
        advance(quarter);
        EXPECT_TRUE(pace.step({RunPhase::SwupCopy, 1 << 20, 1 << 21, blocks}));
    }
    EXPECT_EQ(host.calls, "f128yf172y");
    advance(quarter);
    EXPECT_TRUE(pace.step({RunPhase::XbiCopy, 1 << 20, 1 << 22, 301}));
    EXPECT_EQ(host.calls, "f128yf172y") << "a turn within the frame";
    // The sync counts no block: its turns move nothing.
    advance(milliseconds(40));
    EXPECT_TRUE(pace.step({RunPhase::Sync, 0, 1 << 22, 301}));
    EXPECT_EQ(host.calls, "f128yf172yf1y");
    advance(milliseconds(40));
    EXPECT_TRUE(pace.step({RunPhase::Sync, 1 << 21, 1 << 22, 301}));
    EXPECT_EQ(host.calls, "f128yf172yf1yy");
    pace.finish(RunOutcome{RunExit::Success, {}, 0, 100, 305, {}});
    EXPECT_EQ(host.calls, "f128yf172yf1yyf4");
    EXPECT_EQ(pace.turns(), 4);
}

TEST_F(RunPaceTest, AProgramEndingDuringATurnStopsTheRunAndMovesThePictureNoMore)
{
    RecordingHost host;
    host.endAfterYields = 1;
    RunPace pace(host, readFakeClock);
    EXPECT_FALSE(pace.step({RunPhase::XbiCopy, 8192, 100000, 1}));
    pace.finish(RunOutcome{RunExit::Stopped, {}, 0, 100000, 13, {}});
    EXPECT_EQ(host.calls, "f1y");
}

TEST(RunSteps, TheWindowsRequestKeepsPartsAndAnEndingProgramShowsNothing)
{
    const RunRequest request = runRequestFor(1, 0, "p.exe", "p.xbi", "s.exe");
    EXPECT_EQ(request.xbiSwitch, 1);
    EXPECT_EQ(request.swupSwitch, 0);
    EXPECT_EQ(request.packagePath, "p.exe");
    EXPECT_EQ(request.xbiPath, "p.xbi");
    EXPECT_EQ(request.swupPath, "s.exe");
    EXPECT_TRUE(request.keepPartOnStop);
    EXPECT_EQ(request.stepLength, kWindowStepLength);

    RunOutcome outcome;
    outcome.exit = RunExit::NotAPackage;
    outcome.error = Error{Operation::Split, "p.exe", kErrorNotAPackage};
    EXPECT_EQ(outcomeMessage(outcome, false), kNotAPackageMessage);
    EXPECT_EQ(outcomeMessage(outcome, true), "");
}

// The run takes its paths as UTF-8, while path.string() would give the platform's narrow encoding.
// The bytes are copied because char8_t text does not convert to std::string.
std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The window's run moves a megabyte a step, yet its picture moves by one frame per block as the
// run counts them: two search windows before the marker's, three SWUP blocks, one XBI block.
TEST_F(RunPaceTest, ARunFromTheWindowMovesThePictureByItsBlocksAndWritesTheExactParts)
{
    using namespace trovik::test;
    TempDir dir;
    const Bytes swup = filler(2 * 8161 + 100);
    const Bytes xbi = concat({marker(), filler(5000, 7)});
    writeFile(dir / "update.exe", concat({swup, xbi}));
    const RunRequest request =
        runRequestFor(1, 1, utf8Of(dir / "update.exe"), utf8Of(dir / "update.xbi"), utf8Of(dir / "swup.exe"));
    for (const auto tick : {std::chrono::milliseconds(0), std::chrono::milliseconds(20)}) {
        SCOPED_TRACE(tick.count());
        tickPerRead = tick;
        RecordingHost host;
        const RunOutcome outcome = runFromWindow(request, host, readFakeClock);
        ASSERT_EQ(outcome.exit, RunExit::Success) << outcomeMessage(outcome, false);
        EXPECT_EQ(outcome.markerOffset, std::int64_t(swup.size()));
        EXPECT_EQ(outcome.blocks, 6);
        EXPECT_EQ(host.frames, 6);
        // A frame after each step of the copies when every step turns; the whole count at once
        // when only the first does.
        EXPECT_EQ(host.calls.substr(0, tick.count() ? 6 : 4), tick.count() ? "f5yf1y" : "f5yf");
        EXPECT_EQ(readFile(dir / "update.xbi"), xbi);
        EXPECT_EQ(readFile(dir / "swup.exe"), swup);
    }
}

TEST_F(RunPaceTest, QuitDuringARunStopsItAtTheTurnAndKeepsEveryName)
{
    using namespace trovik::test;
    TempDir dir;
    writeFile(dir / "update.exe", concat({filler(3 << 20), marker()}));
    writeFile(dir / "update.xbi", {'o', 'l', 'd'});
    tickPerRead = std::chrono::milliseconds(20);
    RecordingHost host;
    host.endAfterYields = 2;
    const RunOutcome outcome = runFromWindow(
        runRequestFor(1, 0, utf8Of(dir / "update.exe"), utf8Of(dir / "update.xbi"), ""), host, readFakeClock);
    EXPECT_EQ(outcome.exit, RunExit::Stopped);
    // Search windows of 1 MiB: 128 blocks of 8 KiB in the first, 128 more in the second.
    EXPECT_EQ(host.calls, "f128yf128y");
    EXPECT_EQ(readFile(dir / "update.xbi"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(outcomeMessage(outcome, true), "");
}

} // namespace
} // namespace trovik::rules
