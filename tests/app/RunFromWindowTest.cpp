// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <FrameRule.h>
#include <LinkLabel.h>
#include <RunNames.h>
#include <Shell.h>

#include <QMetaObject>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// fromStdString reads the path's bytes as UTF-8, so names with umlauts or a check mark reach the
// boxes and the message checks unharmed.
QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// clickStart() comes back only when the run is over, which is why the tests read the output files
// right after it. Each test gets a fresh window and an empty directory, so a file found there was
// written by that test.
class RunTest : public WindowTest {
protected:
    // Fills in the package path and the switched-on outputs, as a person would.
    void prepare(const fs::path& package, const fs::path& xbi, const fs::path& swup = {})
    {
        // The switch clicks below toggle from the window's first state, XBI on and SWUP off. A
        // second call on the same window would flip them back, so later runs in a test change the
        // boxes with setText() instead.
        type("txtPackage", q(package));
        if (xbi.empty())
            click(check("chkXBI"));
        else
            type("txtXBI", q(xbi));
        // The switch has to come before the path: the SWUP box is disabled until then and would
        // not take typed keys.
        if (!swup.empty()) {
            click(check("chkSWUP"));
            type("txtSWUP", q(swup));
        }
    }

    // Called after a run that succeeded as well as after one that failed, since both have to give
    // the controls back.
    void expectIdle()
    {
        for (const char* name : {"cmdStart", "framePackage", "frameXBI", "frameSWUP"})
            EXPECT_TRUE(control(name)->isEnabled()) << name;
    }

    // Runs a package whose run makes exactly `steps` animation steps (marker at the start,
    // XBI only, so no search window and no SWUP block is stepped).
    void runSteps(int steps)
    {
        // The marker counts towards the total, so the file is exactly steps * 8192 bytes: 4 steps
        // make 32768 bytes, copied as 4 full blocks. Appending the marker to full blocks would add
        // a short block and with it one more step.
        const fs::path package = dir / "steps.exe";
        writeFile(package, concat({marker(), filler(std::size_t(steps) * kBlockLength - marker().size())}));
        box("txtPackage")->setText(q(package));
        box("txtXBI")->setText(q(dir / "steps.xbi"));
        clickStart();
        // A fatal assertion leaves only this helper, not the calling test, whose own checks then
        // run against the old tag.
        ASSERT_TRUE(messages.empty()) << messages.front().prompt.toStdString();
    }

    static constexpr std::size_t kBlockLength = 8192;
    TempDir dir;
};

TEST_F(RunTest, SplitsTypedPackageIntoBothFilesByteForByte)
{
    // 16385 bytes put the marker one byte into the third block, so the split cannot rely on block
    // boundaries. The second marker inside the XBI part has to be copied as data: only the first
    // one divides the package.
    const Bytes swupPart = filler(2 * kBlockLength + 1, 3);
    const Bytes xbiPart = concat({marker(), filler(3 * kBlockLength, 5), marker(), filler(17, 9)});
    writeFile(dir / "update.exe", concat({swupPart, xbiPart}));
    writeFile(dir / "old.xbi", filler(10 * kBlockLength)); // longer than what the run writes
    prepare(dir / "update.exe", dir / "old.xbi", dir / "update.swup");

    clickStart();

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(readFile(dir / "update.swup"), swupPart);
    EXPECT_EQ(readFile(dir / "old.xbi"), xbiPart);
    EXPECT_EQ(readFile(dir / "update.exe"), concat({swupPart, xbiPart}));
    expectIdle();
    EXPECT_FALSE(picture("picZindel")->tag().isEmpty()); // the animation moved
}

TEST_F(RunTest, PathsWithNonAsciiCharactersAreUsedAsTyped)
{
    // Five bytes and then the marker up to the end of the file, so the expected XBI file is the
    // marker alone.
    writeFile(dir / "Prüfung ✓.exe", concat({filler(5), marker()}));
    box("txtPackage")->setText(q(dir / "Prüfung ✓.exe"));
    box("txtXBI")->setText(q(dir / "Ausgabe ✓.xbi"));
    clickStart();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(readFile(dir / "Ausgabe ✓.xbi"), marker());
}

TEST_F(RunTest, ControlsAreDisabledDuringTheRunAndQuitAndLinksStayUsable)
{
    writeFile(dir / "p.exe", concat({filler(3 * kBlockLength), marker(), filler(4 * kBlockLength)}));
    prepare(dir / "p.exe", dir / "p.xbi", dir / "p.swup");

    std::map<QString, bool> seen;
    bool observed = false;
    // Runs in the run's first yield.
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
            // The lambda writes to locals of the test by reference. That works because it is
            // delivered while clickStart() is still on the stack.
            observed = true;
            for (const char* name : {"cmdStart", "framePackage", "frameXBI", "frameSWUP", "txtPackage", "chkSWUP",
                     "cmdQuit", "Label2", "lblMail"})
                seen[QLatin1String(name)] = control(name)->isEnabled();
        },
        Qt::QueuedConnection);
    clickStart();

    // This has to come first: looking up a name missing from the map inserts false, so without an
    // observation the checks for disabled controls would pass on nothing.
    ASSERT_TRUE(observed) << "the run never yielded";
    for (const char* name : {"cmdStart", "framePackage", "frameXBI", "frameSWUP", "txtPackage", "chkSWUP"})
        EXPECT_FALSE(seen[QLatin1String(name)]) << name;
    for (const char* name : {"cmdQuit", "Label2", "lblMail"})
        EXPECT_TRUE(seen[QLatin1String(name)]) << name;
    expectIdle();
    EXPECT_TRUE(box("txtPackage")->isEnabled()); // through its frame
}

TEST_F(RunTest, NotAPackageIsReportedAndLeavesNoOutput)
{
    // No marker anywhere, and a length that is not a whole number of blocks, so the search has to
    // get through the short last block before it gives up.
    writeFile(dir / "plain.exe", filler(3 * kBlockLength + 100));
    prepare(dir / "plain.exe", dir / "plain.xbi", dir / "plain.swup");
    clickStart();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, "Error: This is not a Siemens Flash Package.");
    EXPECT_EQ(messages[0].style, 48);
    EXPECT_EQ(messages[0].title, "Trovik");
    EXPECT_FALSE(messages[0].startEnabled); // shown before the controls come back
    EXPECT_FALSE(fs::exists(dir / "plain.xbi"));
    EXPECT_FALSE(fs::exists(dir / "plain.swup"));
    expectIdle();
}

TEST_F(RunTest, FailureIsReportedWithTheFileAndTheReason)
{
    writeFile(dir / "p.exe", concat({filler(100), marker()}));
    // The package is good and only the output's folder is missing, so the failure comes from
    // creating the XBI file. The message has to name that path and carry the system's own reason.
    const fs::path missingFolder = dir / "no such folder" / "p.xbi";
    prepare(dir / "p.exe", missingFolder);
    clickStart();

    ASSERT_EQ(messages.size(), 1u);
    const QString prompt = messages[0].prompt;
    EXPECT_TRUE(prompt.startsWith("Error: ")) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(q(missingFolder))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains("No such file or directory")) << prompt.toStdString();
    EXPECT_EQ(messages[0].style, 48);
    expectIdle();

    // The user corrects the path and starts again.
    box("txtXBI")->setText(q(dir / "p.xbi"));
    clickStart();
    // The list of messages grows over the whole test, so a count still at 1 means that the second
    // run reported nothing.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(readFile(dir / "p.xbi"), marker());

    // A package that does not exist is a failure too, named in the message.
    box("txtPackage")->setText(q(dir / "gone.exe"));
    clickStart();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].prompt.startsWith("Error: "));
    EXPECT_TRUE(messages[1].prompt.contains(q(dir / "gone.exe"))) << messages[1].prompt.toStdString();
    expectIdle();
}

// The window's next run after a run killed between its two renames (on a stick without hard
// links): the older file goes back under its name before anything else, also when the run then
// fails, and a line on standard error says so; the box tells the run's own failure alone.
TEST_F(RunTest, OlderFileLeftAsideByAKilledRunIsPutBackByTheNextRun)
{
    writeFile(dir / ".p.xbi.trovik-old", filler(300, 5));
    prepare(dir / "gone.exe", dir / "p.xbi");
    testing::internal::CaptureStderr();
    clickStart();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("trovik: \"" + (dir / "p.xbi").string() + "\": warning: the older file is back under this "
                        "name from \"" + (dir / ".p.xbi.trovik-old").string() + "\", where a run that was killed had "
                        "left it\n"), std::string::npos) << said;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].prompt.contains(q(dir / "gone.exe"))) << messages[0].prompt.toStdString();
    EXPECT_EQ(readFile(dir / "p.xbi"), filler(300, 5));
    EXPECT_FALSE(fs::exists(dir / ".p.xbi.trovik-old"));
    expectIdle();
}

// A write that the system refuses reaches the box as the system said it, with the file.
TEST_F(RunTest, ASystemsRefusalReachesTheBoxWordForWord)
{
    writeFile(dir / "p.exe", concat({filler(100), marker(), filler(100)}));
    prepare(dir / "p.exe", "/dev/full");
    clickStart();

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, "Error: cannot write \"/dev/full\": No space left on device");
    expectIdle();
}

// Clicks that were already queued when Quit was pressed come after the end of the program:
// they start no run and open no link.
TEST_F(RunTest, InputQueuedBehindQuitReachesNoHandler)
{
    writeFile(dir / "p.exe", marker());
    box("txtPackage")->setText(q(dir / "p.exe"));
    box("txtXBI")->setText(q(dir / "p.xbi"));
    // Start has to be enabled here, or its click below would do nothing for the wrong reason.
    ASSERT_TRUE(button("cmdStart")->isEnabled());
    int opened = 0;
    // The comma counts the call and then reports the link as opened.
    platform::setUrlOpener([&opened](const QUrl&) { return ++opened, true; });

    // The clicks are sent from a timer so that they happen inside exec(): quitting an event loop
    // that has not started yet has no effect.
    QTimer::singleShot(0, window.get(), [this] {
        click(button("cmdQuit"));
        click(button("cmdStart"));
        QTest::mouseClick(control("Label2"), Qt::LeftButton, {}, QPoint(4, 4));
    });
    EXPECT_EQ(QApplication::exec(), 0);
    // The opener outlives the test and holds a reference to the local counter, so it is replaced
    // before that counter goes away.
    platform::setUrlOpener({});

    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(fs::exists(dir / "p.xbi")) << "a run started after Quit";
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunTest, FocusGoesBackWhereTheRunWasStartedFrom)
{
    writeFile(dir / "p.exe", concat({filler(3 * kBlockLength), marker()}));
    prepare(dir / "p.exe", dir / "p.xbi");

    // Alt+S starts the run while the focus stays in the XBI box. The run disables that box, which
    // makes Qt take the focus away, so the window has to put it back afterwards.
    QTest::keyClick(box("txtXBI"), Qt::Key_S, Qt::AltModifier);
    ASSERT_TRUE(fs::exists(dir / "p.xbi"));
    EXPECT_EQ(window->focusWidget(), box("txtXBI"));

    // Here the focus belongs on the Start button, which is itself disabled during the run.
    clickStart();
    EXPECT_EQ(window->focusWidget(), button("cmdStart"));
}

TEST_F(RunTest, AnimationContinuesAcrossRuns)
{
    // Six frames, counted from an empty tag: 4 steps show 1, 2, 3, 4. The next 4 go on with 5, 0,
    // 1, 2, and 13 more from 2 end at 15 modulo 6, which is 3.
    runSteps(4);
    EXPECT_EQ(picture("picZindel")->tag(), "4");
    // Equal cache keys mean that the box shares the holder's image. A separate image with the same
    // pixels would have another key.
    EXPECT_EQ(picture("picZindel")->picture().cacheKey(), frameHolder(4)->picture().cacheKey());
    runSteps(4);
    EXPECT_EQ(picture("picZindel")->tag(), "2");
    EXPECT_EQ(picture("picZindel")->picture().cacheKey(), frameHolder(2)->picture().cacheKey());
    runSteps(13);
    EXPECT_EQ(picture("picZindel")->tag(), "3");
    // The holders themselves never change.
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(frameHolder(index)->geometry().topLeft().y(), 233);
}

// The run moves a megabyte a step and turns once a frame, yet every repaint of the busy picture
// shows the frame that the blocks written by then give, and the run ends on the frame of them all.
TEST_F(RunTest, EveryRepaintShowsTheFrameOfTheBlocksWrittenSoFar)
{
    const fs::path package = dir / "big.exe";
    writeFile(package, marker());
    const std::uintmax_t length = std::uintmax_t(128) << 20; // the rest reads as zeros and costs no disk
    fs::resize_file(package, length);
    box("txtPackage")->setText(q(package));
    box("txtXBI")->setText(q(dir / "big.xbi"));
    const fs::path beingWritten = dir / temporaryName("big.xbi");
    const QString tagBefore = picture("picZindel")->tag();

    // XBI only, the marker at the start: the blocks counted are the temporary's whole blocks.
    struct Repaint {
        QString tag;
        qint64 picture;
        std::uintmax_t written;
    };
    std::vector<Repaint> repaints;
    struct PaintWatch : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                seen();
            return false;
        }
    } watch;
    watch.seen = [&] {
        std::error_code missing;
        const std::uintmax_t written = fs::file_size(beingWritten, missing);
        if (!missing)
            repaints.push_back({picture("picZindel")->tag(), picture("picZindel")->picture().cacheKey(), written});
    };
    picture("picZindel")->installEventFilter(&watch);
    clickStart();
    picture("picZindel")->removeEventFilter(&watch);
    ASSERT_TRUE(messages.empty()) << messages.front().prompt.toStdString();

    ASSERT_FALSE(repaints.empty()) << "no repaint during the run";
    for (const Repaint& repaint : repaints) {
        SCOPED_TRACE(repaint.written);
        const std::int64_t blocks = std::int64_t(repaint.written / kBlockLength);
        if (blocks == 0)
            continue;
        const int frame = rules::frameAfter(tagBefore.toStdU16String(), blocks);
        EXPECT_EQ(repaint.tag, QString::number(frame));
        EXPECT_EQ(repaint.picture, frameHolder(frame)->picture().cacheKey());
    }
    const int last = rules::frameAfter(tagBefore.toStdU16String(), std::int64_t(length / kBlockLength));
    EXPECT_EQ(picture("picZindel")->tag(), QString::number(last));
    EXPECT_EQ(picture("picZindel")->picture().cacheKey(), frameHolder(last)->picture().cacheKey());
    EXPECT_EQ(fs::file_size(dir / "big.xbi"), length);
}

TEST_F(RunTest, OddTagsStepToAFrameThatExists)
{
    // The pairs follow one pattern: take the number at the start of the text, or 0 if there is
    // none, round halves to even, add 1 if that gives 0 to 4, else go to 0. So "2.5" becomes 2 and
    // then 3, "3.5" becomes 4 and then 5, and "0x3" reads as 0 and gives 1.
    const std::pair<const char*, const char*> cases[] = {
        {"", "1"}, {"5", "0"}, {"abc", "1"}, {"2.5", "3"}, {"3.5", "5"}, {" 3", "4"}, {"4abc", "5"}, {"7", "0"},
        {"-1", "0"}, {"-4", "0"}, {"40000", "0"}, {"1e300", "0"}, {"-0.5", "1"}, {"0x3", "1"},
    };
    for (const auto& [tag, next] : cases) {
        SCOPED_TRACE(tag);
        picture("picZindel")->setTag(QString::fromUtf8(tag));
        runSteps(1);
        EXPECT_EQ(picture("picZindel")->tag(), QLatin1String(next));
        EXPECT_EQ(picture("picZindel")->picture().cacheKey(), frameHolder(std::atoi(next))->picture().cacheKey());
    }
}

// The counter as the window reads it from the busy picture's tag.
int nextFrameAfter(const QString& tag)
{
    // Calls the rule directly, so the counter can be tested without a window or a run.
    return trovik::rules::nextFrame(tag.toStdU16String());
}

TEST(FrameCounter, StepsThroughTheSixFramesFromAnEmptyTag)
{
    QString tag;
    std::vector<int> shown;
    // Each result becomes the next tag, as in the window. Thirteen steps cover two full rounds and
    // the first step of a third.
    for (int step = 0; step < 13; ++step) {
        const int frame = nextFrameAfter(tag);
        shown.push_back(frame);
        tag = QString::number(frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(nextFrameAfter("4.5"), 5);  // half to even: 4
    EXPECT_EQ(nextFrameAfter("4.51"), 0); // rounds to 5
    // The largest signed 16-bit value and the one after it: both have to fall back to frame 0
    // rather than overflow.
    EXPECT_EQ(nextFrameAfter("32767"), 0);
    EXPECT_EQ(nextFrameAfter("32768"), 0);
    EXPECT_EQ(nextFrameAfter("\t2"), 3);
    EXPECT_EQ(nextFrameAfter(".5"), 1); // 0.5 rounds to 0
    EXPECT_EQ(nextFrameAfter("+2"), 3);
}

} // namespace
} // namespace trovik::test
