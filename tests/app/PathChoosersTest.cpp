// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFixture.h"

#include <FileDialogDriver.h>

#include <CommonDialog.h>
#include <OpenFileName.h>
#include <WindowHandle.h>

#include <QFileDialog>

namespace trovik::test {
namespace {

using platform::OpenFileAnswer;

// Clicks the three "..." buttons and checks which dialog each asks for and what its answer does to
// the path boxes and to Start. Most tests queue an OpenFileAnswer before the click, so no dialog
// appears, and read the boxes afterwards or inspect the recorded OPENFILENAME. The last test lets
// real Qt dialogs open, fills them through FileDialogDriver and carries on to the finished split.
// Queued answers and records are shared state outside the fixture, so they are cleared before and
// after each test.
const QChar nul(u'\0');

// Lets filters be written with bars where the record holds NUL characters. "A|*.a||" becomes A,
// NUL, *.a and two NULs, the double NUL that ends a Windows filter list.
QString nuls(QString text)
{
    text.replace(u'|', nul);
    return text;
}

QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Includes whether Start is enabled, so one comparison covers both the paths and what they allow
// the user to do.
struct Boxes {
    QString package;
    QString xbi;
    QString swup;
    bool startEnabled;
    bool operator==(const Boxes&) const = default;
};

void PrintTo(const Boxes& b, std::ostream* out)
{
    *out << "{" << b.package.toStdString() << ", " << b.xbi.toStdString() << ", " << b.swup.toStdString()
         << ", start " << b.startEnabled << "}";
}

class PathChoosersTest : public WindowTest {
protected:
    void SetUp() override
    {
        // Cleared before the window is made, so an answer left in the queue cannot be taken by
        // this test's first click.
        platform::clearOpenFileAnswers();
        WindowTest::SetUp();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        platform::clearOpenFileAnswers();
    }

    // Clicks a "..." button with the dialog answered in advance.
    void choose(const char* button, OpenFileAnswer answer)
    {
        // Must be queued before the click, because the button's handler asks for the answer while
        // the click is still being processed.
        platform::queueOpenFileAnswer(std::move(answer));
        click(this->button(button));
    }
    void choose(const char* button, const QString& path) { choose(button, OpenFileAnswer::choose({path})); }

    void switchSwupOn() { click(check("chkSWUP")); }

    Boxes boxes() const
    {
        return {box("txtPackage")->text(), box("txtXBI")->text(), box("txtSWUP")->text(),
            button("cmdStart")->isEnabled()};
    }
};

struct SettingsCase {
    const char* button;
    QString title;
    std::int32_t recordFlags;
    QString filters;
};

void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.button;
}

// Joins the fixture with GoogleTest's parameter interface, so the TEST_P below keeps choose() and
// the window helpers.
class ChooserSettingsTest : public PathChoosersTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ChooserSettingsTest, EachChooserShowsItsOwnOpenDialog)
{
    const SettingsCase& c = GetParam();
    // Done for all three rows, though it matters to the SWUP one, whose output starts switched
    // off.
    switchSwupOn();
    // Cancelling still leaves a record of the request, and it keeps the file buffer as the window
    // supplied it, which is checked further down.
    choose(c.button, OpenFileAnswer::cancel());

    ASSERT_EQ(platform::answeredOpenFileRecords().size(), 1u);
    const platform::OPENFILENAME& record = platform::answeredOpenFileRecords().front();
    EXPECT_EQ(q(record.lpstrTitle), c.title);
    EXPECT_EQ(record.Flags, c.recordFlags);
    EXPECT_EQ(q(record.lpstrFilter), nuls(c.filters));
    // Filters are counted from 1, so this selects the first pair of the list and not the second.
    EXPECT_EQ(record.nFilterIndex, 1);
    EXPECT_EQ(record.hwndOwner, platform::handleOf(window.get()));
    // Checks the way back as well: the owner handle has to resolve to this very window, or the
    // dialog would not belong to it.
    EXPECT_EQ(platform::widgetOf(record.hwndOwner), window.get());
    EXPECT_TRUE(record.lpstrInitialDir.empty());
    EXPECT_TRUE(record.lpstrDefExt.empty());
    // The buffer is handed over already filled with 260 NULs, matching nMaxFile, so the dialog
    // starts without a suggested name.
    EXPECT_EQ(q(record.lpstrFile), QString(260, nul));
    EXPECT_EQ(record.nMaxFile, 260);
    EXPECT_EQ(record.hInstance, 0);
    EXPECT_FALSE(record.Flags & platform::OFN_ENABLEHOOK);
}

INSTANTIATE_TEST_SUITE_P(Choosers, ChooserSettingsTest,
    ::testing::Values(
        SettingsCase{"cmdPackage", "Chose Siemens Flash Package", platform::OFN_FILEMUSTEXIST,
            "Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*||"},
        SettingsCase{"cmdXBI", "Chose Siemens Firmware File", 0,
            "Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*||"},
        SettingsCase{"cmdSWUP", "Chose Siemens Firmware File", 0,
            "Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*||"}),
    [](const auto& info) { return std::string(info.param.button); });

TEST_F(PathChoosersTest, PackageChosenRightAfterStartUpEnablesStart)
{
    ASSERT_FALSE(button("cmdStart")->isEnabled());
    choose("cmdPackage", "/flash/update.exe");
    EXPECT_EQ(boxes(), (Boxes{"/flash/update.exe", "/flash/update.xbi", "", true}));
}

TEST_F(PathChoosersTest, PackageChooserDropsThreeCharactersAndAppendsXbi)
{
    // The rule cuts by count and never looks for a dot: "/dir/package" loses "age" and becomes
    // "/dir/packxbi". It counts characters, not UTF-16 units: the emoji row loses "a", "b" and the
    // emoji, leaving "/f/". Cutting three units would have left "/f/a".
    const std::pair<QString, QString> cases[] = {
        {"/flash/update.exe", "/flash/update.xbi"},
        {"/D/PKG.EXE", "/D/PKG.xbi"},
        {"/dir/package", "/dir/packxbi"},
        {"/a.ex", "/axbi"},
        {"/flash/update.xbi", "/flash/update.xbi"},
        {QString::fromUtf8("/f/ab\U0001F600"), "/f/xbi"}, // one character in two UTF-16 units
        {"ab", "xbi"},                                   // shorter than three: nothing is left
    };
    for (const auto& [package, xbi] : cases) {
        // One window serves all the rows, so from the second row on this also shows that a derived
        // path replaces the earlier one.
        choose("cmdPackage", package);
        EXPECT_EQ(box("txtPackage")->text(), package);
        EXPECT_EQ(box("txtXBI")->text(), xbi) << package.toStdString();
    }
}

TEST_F(PathChoosersTest, PackageChooserWritesTheSwitchedOffXbiBoxAndLeavesSwupAlone)
{
    box("txtXBI")->setText("/old/firmware.xbi");
    switchSwupOn();
    box("txtSWUP")->setText("/flash/update.exe");
    // Switches the XBI output off, which disables its box. The choice below must still write to
    // it.
    click(check("chkXBI"));
    ASSERT_FALSE(box("txtXBI")->isEnabled());

    choose("cmdPackage", "/flash/update.exe");

    // The SWUP box holds the same path as the package here and stays unchanged, because choosing a
    // package applies no rule to the SWUP path.
    EXPECT_EQ(boxes(), (Boxes{"/flash/update.exe", "/flash/update.xbi", "/flash/update.exe", true}));
    // Switching the output on again must reveal the newly derived path, not bring back
    // "/old/firmware.xbi".
    click(check("chkXBI"));
    EXPECT_EQ(box("txtXBI")->text(), "/flash/update.xbi");
}

TEST_F(PathChoosersTest, SwupChooserChangesOnlyAnExactCopyOfThePackagePath)
{
    choose("cmdPackage", "/flash/update.exe");
    switchSwupOn();
    // The comparison with the package path is exact, including letter case. Only the first row
    // matches, and its last character becomes an underscore; "UPDATE.EXE" counts as a different
    // file.
    const std::pair<QString, QString> cases[] = {
        {"/flash/update.exe", "/flash/update.ex_"},
        {"/flash/UPDATE.EXE", "/flash/UPDATE.EXE"},
        {"/flash/other.exe", "/flash/other.exe"},
    };
    for (const auto& [chosen, written] : cases) {
        choose("cmdSWUP", chosen);
        EXPECT_EQ(box("txtSWUP")->text(), written) << chosen.toStdString();
        EXPECT_EQ(box("txtPackage")->text(), "/flash/update.exe");
    }
    EXPECT_TRUE(button("cmdStart")->isEnabled());

    // The rule belongs to the SWUP chooser alone: an equal package chosen later changes nothing.
    choose("cmdPackage", "/flash/other.exe");
    // The SWUP box already held this path when the package was set to it, so the two are now equal
    // and neither is altered.
    EXPECT_EQ(box("txtSWUP")->text(), "/flash/other.exe");
}

TEST_F(PathChoosersTest, XbiChooserWritesWhatTheDialogReturned)
{
    choose("cmdPackage", "/flash/update.exe");
    // The XBI chooser has no counterpart to the SWUP rule: it accepts the package's own path
    // unchanged, and Start stays enabled.
    choose("cmdXBI", "/flash/update.exe");
    EXPECT_EQ(boxes(), (Boxes{"/flash/update.exe", "/flash/update.exe", "", true}));
}

TEST_F(PathChoosersTest, CancelLeavesEverythingAsItWas)
{
    switchSwupOn();
    for (const char* button : {"cmdPackage", "cmdXBI", "cmdSWUP"}) {
        box("txtPackage")->setText("/flash/update.exe");
        // An empty XBI path keeps Start disabled, so a cancelled chooser that wrote a path after
        // all would show up in the Start state too.
        box("txtXBI")->setText("");
        box("txtSWUP")->setText("/flash/update.swup");
        const Boxes before = boxes();
        ASSERT_FALSE(before.startEnabled);
        choose(button, OpenFileAnswer::cancel());
        EXPECT_EQ(boxes(), before) << button;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PathChoosersTest, FailedDialogIsReportedAndChangesNoPath)
{
    switchSwupOn();
    box("txtPackage")->setText("/flash/update.exe");
    for (const char* button : {"cmdPackage", "cmdXBI", "cmdSWUP"}) {
        // Messages pile up over the test, so clearing them here lets the count of one apply to the
        // current button.
        messages.clear();
        const Boxes before = boxes();
        choose(button, OpenFileAnswer::fail(platform::FNERR_BUFFERTOOSMALL));
        EXPECT_EQ(boxes(), before) << button;
        ASSERT_EQ(messages.size(), 1u) << button;
        // The code in the text is the value of FNERR_BUFFERTOOSMALL in hexadecimal, so the message
        // reports both the reason and the number the dialog gave.
        EXPECT_EQ(messages[0].prompt,
            "Error: The open-file dialog failed: the chosen path is longer than the dialog can return "
            "(code 0x3003).");
        EXPECT_EQ(messages[0].style, 0x30);
    }
}

TEST_F(PathChoosersTest, RealDialogFillsThePathsAndStartSplitsThePackage)
{
    TempDir dir;
    // Two different fillers on either side of the marker, so bytes that end up in the wrong output
    // cannot match by chance.
    const Bytes head = filler(20000, 1);
    const Bytes tail = filler(9000, 2);
    Bytes package = head;
    const Bytes mark = marker();
    package.insert(package.end(), mark.begin(), mark.end());
    package.insert(package.end(), tail.begin(), tail.end());
    // A space and a non-ASCII letter take the name through the dialog, the path boxes and the file
    // access, where a wrong conversion would change it.
    const QString name = QString::fromUtf8("Flash Paket ü.exe");
    writeFile(dir / name.toStdString(), package);
    const QString packagePath = qtPath(dir / name.toStdString());

    // Set up before the click because the dialog blocks inside it; the callback works on the
    // dialog while click() is still waiting.
    FileDialogDriver driver([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Chose Siemens Flash Package");
        EXPECT_EQ(dialog.parentWidget(), window.get());
        // The package chooser sets OFN_FILEMUSTEXIST, which shows up in Qt as ExistingFile. The
        // SWUP chooser does not set it, so its dialog below is in AnyFile mode.
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        typeAndAccept(dialog, packagePath);
    });
    click(button("cmdPackage"));
    // The expectations inside the callback count for nothing if no dialog appeared, so this has to
    // hold before going on.
    ASSERT_TRUE(driver.ran());

    const QString xbiPath = qtPath(dir / "Flash Paket ü.xbi");
    EXPECT_EQ(boxes(), (Boxes{packagePath, xbiPath, "", true}));

    // A new output name is accepted by the SWUP dialog.
    switchSwupOn();
    // No such file exists yet; the split creates it.
    const QString swupPath = qtPath(dir / "updater.exe");
    FileDialogDriver swupDriver([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
        typeAndAccept(dialog, swupPath);
    });
    click(button("cmdSWUP"));
    ASSERT_TRUE(swupDriver.ran());
    EXPECT_EQ(box("txtSWUP")->text(), swupPath);

    clickStart();
    // The streamed text is evaluated only when the check fails, and then messages is not empty, so
    // front() has an element to return.
    EXPECT_TRUE(messages.empty()) << messages.front().prompt.toStdString();
    // The split falls at the start of the marker: the 20000 bytes before it go to the SWUP file,
    // while the marker and the 9000 bytes after it go to the XBI file.
    Bytes firmware = mark;
    firmware.insert(firmware.end(), tail.begin(), tail.end());
    EXPECT_EQ(readFile(dir / "Flash Paket ü.xbi"), firmware);
    EXPECT_EQ(readFile(dir / "updater.exe"), head);
    // The package is input only and must come out of the run byte for byte the same.
    EXPECT_EQ(readFile(dir / name.toStdString()), package);
}

} // namespace
} // namespace trovik::test
