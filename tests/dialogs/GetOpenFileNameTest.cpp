// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDialogDriver.h"

#include <CommonDialog.h>
#include <OpenFileName.h>
#include <TempDir.h>
#include <WindowHandle.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace trovik::platform;
using trovik::test::FileDialogDriver;
using trovik::test::MessageBoxCatcher;
using trovik::test::TempDir;
using trovik::test::typeAndAccept;

namespace {

// Exercises GetOpenFileNameA, mostly against real Qt file dialogs, with further tests for rejected
// records and queued answers. A dialog test fills a record with makeRecord and passes it to run
// together with a step; the step plays the user from inside the blocked call, and the test then
// compares the record's buffers, offsets and filter index and the value of CommDlgExtendedError.
// Expected buffers come from padded, so the NUL tail is compared as well as the text. Queued
// answers are shared between tests and take the place of the real dialog, so they must be cleared
// before a test that wants one.
const QChar nul(u'\0');

// A NUL inside a narrow literal would end the text on its way into a QString, so the tests write a
// bar instead: "A|*.a||" becomes A, NUL, *.a, NUL, NUL.
QString nuls(const QString& text)
{
    QString result = text;
    result.replace(u'|', nul);
    return result;
}

// The record holds UTF-16 texts; the checks here speak QString.
std::u16string u(const QString& text)
{
    return text.toStdU16String();
}

QString q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// fromStdString decodes UTF-8, so the narrow form of the path has to be UTF-8.
QString qtPath(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Filters use the bar form of nuls, and the filter index counts from 1. The length of each text
// buffer must agree with its maximum field, so a test that changes nMaxFile replaces lpstrFile
// too.
OPENFILENAME makeRecord(std::int32_t flags, const QString& filters = {}, std::int32_t filterIndex = 1)
{
    OPENFILENAME ofn;
    ofn.lStructSize = kOpenFileNameSize;
    ofn.Flags = flags;
    ofn.lpstrFilter = u(nuls(filters));
    ofn.nFilterIndex = filterIndex;
    ofn.nMaxFile = 260;
    ofn.lpstrFile = u(QString(260, nul));
    ofn.nMaxFileTitle = 260;
    ofn.lpstrFileTitle = u(QString(260, nul));
    return ofn;
}

// The text must not be longer than the buffer. "kept.xbi" with the default length gives 8
// characters and 252 NULs.
QString padded(const QString& text, qsizetype length = 260)
{
    return text + QString(length - text.size(), nul);
}

class RealDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearOpenFileAnswers();
        owner.resize(300, 200);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }

    // Runs the real dialog with the step playing the person and fails if it never appeared.
    std::int32_t run(OPENFILENAME& ofn, FileDialogDriver::Step step)
    {
        // GetOpenFileNameA blocks until the dialog closes, so the driver has to be waiting before
        // the call; its step runs while the call is still in progress.
        FileDialogDriver driver(std::move(step));
        const std::int32_t result = GetOpenFileNameA(ofn);
        EXPECT_TRUE(driver.ran()) << "no file dialog appeared";
        return result;
    }

    void touch(const QString& name) { trovik::test::writeFile(dir / name.toStdString(), {1, 2, 3}); }
    // The result has Qt's forward slashes; convert it with toNativeSeparators before comparing it
    // with a path from the record.
    QString inDir(const QString& name) const { return QDir(qtPath(dir.path())).filePath(name); }

    TempDir dir;
    QWidget owner;
};

// The record starts on filter 2 and the step moves to filter 1, so the returned index can only
// come from the dialog's state at closing, not from the value passed in.
TEST_F(RealDialogTest, ShowsTheRecordsSettingsAndReturnsTheTypedChoice)
{
    const QString name = QString::fromUtf8("Prüfung ä.exe");
    touch(name);
    OPENFILENAME ofn = makeRecord(OFN_FILEMUSTEXIST | OFN_READONLY,
                                  "Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*||", 2);
    ofn.hwndOwner = handleOf(&owner);
    ofn.lpstrTitle = u"Chose Siemens Flash Package";
    ofn.lpstrInitialDir = u(qtPath(dir.path()));

    const std::int32_t result = run(ofn, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Chose Siemens Flash Package");
        EXPECT_EQ(dialog.parentWidget(), &owner);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(qtPath(dir.path())).canonicalPath());
        // Filtering goes by the pattern; the list shows the description alone.
        EXPECT_EQ(dialog.nameFilters(),
                  QStringList({"Executeable Files (*.exe) (*.exe)", "All Files (*.*) (*)"}));
        EXPECT_EQ(dialog.selectedNameFilter(), "All Files (*.*)");
        // This is the object name inside Qt's own widget dialog; a native dialog has no such
        // child, so the lookup would give null.
        auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->itemText(0), "Executeable Files (*.exe)");
        EXPECT_EQ(types->itemText(1), "All Files (*.*)");
        QTest::keyClick(types, Qt::Key_Up);
        typeAndAccept(dialog, name);
    });

    ASSERT_EQ(result, 1);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    const QString path = QDir::toNativeSeparators(inDir(name));
    EXPECT_EQ(q(ofn.lpstrFile), padded(path));
    EXPECT_EQ(q(ofn.lpstrFileTitle), padded(name));
    // Both offsets count from zero. For "/t/Prüfung ä.exe", 16 characters with a name of 13, the
    // name starts at 3 and the extension, after its dot, at 13.
    EXPECT_EQ(ofn.nFileOffset, path.size() - name.size());
    EXPECT_EQ(ofn.nFileExtension, path.size() - 3);
    EXPECT_EQ(ofn.nFilterIndex, 1) << "the filter in use when the dialog closed";
    EXPECT_EQ(ofn.Flags, OFN_FILEMUSTEXIST | OFN_READONLY) << "the read-only bit comes back as it went in";
}

// The flags and exists set the scene, accepted is the expected outcome. PrintTo makes a failure
// show the case's name rather than raw bytes.
struct NameCase {
    const char* name;
    std::int32_t flags;
    bool exists;
    bool accepted;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

class ExistenceTest : public RealDialogTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ExistenceTest, OnlyFileMustExistDemandsAnExistingFile)
{
    const NameCase& c = GetParam();
    if (c.exists)
        touch("firmware.xbi");
    OPENFILENAME ofn = makeRecord(c.flags, "Firmware Files (*.xbi)|*.xbi||");
    ofn.lpstrInitialDir = u(qtPath(dir.path()));
    bool stillOpenAfterReturn = false;
    QString boxText;

    const std::int32_t result = run(ofn, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.testOption(QFileDialog::DontUseNativeDialog), !(c.flags & OFN_FILEMUSTEXIST))
            << "a dialog that takes new names cannot be a native open dialog";
        // The catcher must exist before Return is pressed, because a message box would run its own
        // modal loop inside typeAndAccept.
        MessageBoxCatcher box;
        typeAndAccept(dialog, "firmware.xbi");
        boxText = box.text();
        // This has to be read before Escape is sent, which would hide the difference between a
        // refused name and an accepted one.
        stillOpenAfterReturn = dialog.isVisible();
        // A refused name leaves the dialog open and the outer call blocked. Escape ends it as a
        // cancel, which is why refused cases expect result 0 without an error code.
        if (stillOpenAfterReturn)
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });

    EXPECT_EQ(result, c.accepted ? 1 : 0);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(stillOpenAfterReturn, !c.accepted);
    // A refused name is explained inside the dialog; an accepted one asks nothing, not even
    // whether to overwrite.
    EXPECT_EQ(boxText.isEmpty(), c.accepted) << boxText.toStdString();
    if (c.accepted)
        EXPECT_EQ(q(ofn.lpstrFile), padded(QDir::toNativeSeparators(inDir("firmware.xbi"))));
    else
        EXPECT_EQ(q(ofn.lpstrFile), QString(260, nul));
}

INSTANTIATE_TEST_SUITE_P(Platform, ExistenceTest, ::testing::Values(
    NameCase{"NewNameAccepted", OFN_PATHMUSTEXIST, false, true},
    NameCase{"ExistingNameAcceptedWithoutOverwriteQuestion", 0, true, true},
    NameCase{"ExistingFileRequiredAndPresent", OFN_FILEMUSTEXIST, true, true},
    NameCase{"ExistingFileRequiredButMissing", OFN_FILEMUSTEXIST, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealDialogTest, CancelReturnsZeroWithNoErrorCode)
{
    // This call is made to fail first so that an error code is pending; the zero after the cancel
    // then shows that the later call reset it.
    OPENFILENAME failing = makeRecord(0);
    failing.lStructSize = 12;
    ASSERT_EQ(GetOpenFileNameA(failing), 0);
    ASSERT_NE(CommDlgExtendedError(), 0u);

    OPENFILENAME ofn = makeRecord(0, "All Files (*.*)|*.*||", 1);
    // A name in the buffer, rather than NULs, makes it visible that cancelling leaves the text
    // alone.
    ofn.lpstrFile = u(padded("kept.xbi"));
    const std::int32_t result = run(ofn, [](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(q(ofn.lpstrFile), padded("kept.xbi"));
    EXPECT_EQ(ofn.nFilterIndex, 1);
}

TEST_F(RealDialogTest, MultiSelectReturnsFolderAndNames)
{
    touch("a.exe");
    touch("b.exe");
    const QString folder = QDir::toNativeSeparators(QDir(qtPath(dir.path())).absolutePath());

    OPENFILENAME several = makeRecord(OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    several.nMaxFile = 8192;
    several.lpstrFile = u(QString(8192, nul));
    several.lpstrInitialDir = u(folder);
    ASSERT_EQ(run(several, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        // Qt's file-name box takes several names when each is quoted and a space separates them.
        typeAndAccept(dialog, "\"a.exe\" \"b.exe\"");
    }), 1);
    // The folder comes first, then the names, with a NUL after each and one more to end the list.
    // For the folder "/t" the first name starts at 3, which is folder.size() + 1.
    EXPECT_EQ(q(several.lpstrFile), padded(folder + nul + "a.exe" + nul + "b.exe" + nul + nul, 8192));
    EXPECT_EQ(several.nFileOffset, folder.size() + 1);
    EXPECT_EQ(several.nFileExtension, 0);

    // One file chosen in a multi-select dialog comes back as its full path.
    OPENFILENAME one = makeRecord(OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    one.lpstrInitialDir = u(folder);
    ASSERT_EQ(run(one, [](QFileDialog& dialog) { typeAndAccept(dialog, "b.exe"); }), 1);
    // The separator takes one character just as the NUL did in the list, so the offset of the name
    // is the same in both forms.
    const QString path = folder + QDir::separator() + "b.exe";
    EXPECT_EQ(q(one.lpstrFile), padded(path + nul + nul));
    EXPECT_EQ(one.nFileOffset, folder.size() + 1);
}

TEST_F(RealDialogTest, ChoiceThatDoesNotFitTheBufferFails)
{
    touch("update.exe");
    OPENFILENAME ofn = makeRecord(0);
    // "update.exe" alone has 10 characters, so the choice cannot fit in 8 wherever the temporary
    // directory lies.
    ofn.nMaxFile = 8;
    ofn.lpstrFile = u(QString(8, nul));
    ofn.lpstrInitialDir = u(qtPath(dir.path()));

    EXPECT_EQ(run(ofn, [](QFileDialog& dialog) { typeAndAccept(dialog, "update.exe"); }), 0);
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(q(ofn.lpstrFile), QString(8, nul));
}

TEST_F(RealDialogTest, PatternsInitialNameDefaultExtensionAndHook)
{
    // The list has two pairs, so index 5 is out of range and the first filter is expected. The
    // space after the semicolon must not end up in a pattern, and the upper-case one keeps its
    // case.
    OPENFILENAME ofn = makeRecord(0, "Images|*.png; *.JPG|All|*.*||", 5);
    ofn.lpstrInitialDir = u(qtPath(dir.path()));
    ofn.lpstrFile = u(padded("start.xbi"));
    ofn.lpstrDefExt = u".xbi";
    ofn.Flags |= OFN_ENABLEHOOK;
    QWidget* hooked = nullptr;
    // The step compares this pointer with its dialog, so the hook has to be called before the step
    // runs, with a handle that widgetOf can resolve.
    ofn.lpfnHook = [&](std::int32_t dialogWindow) { hooked = widgetOf(dialogWindow); };

    const std::int32_t result = run(ofn, [&](QFileDialog& dialog) {
        EXPECT_EQ(hooked, &dialog);
        EXPECT_EQ(dialog.windowTitle(), "Open") << "an empty title leaves the usual one";
        // No owner was set in the record, so the dialog has no parent and blocks the whole
        // application instead of one window.
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog.nameFilters(), QStringList({"Images (*.png *.JPG)", "All (*)"}));
        EXPECT_EQ(dialog.selectedNameFilter(), "Images") << "index 5 is not in the list";
        EXPECT_EQ(trovik::test::fileNameEdit(dialog)->text(), "start.xbi");
        // The typed name has no extension and the default one is given with its dot; the result
        // must be "fresh.xbi" with a single dot.
        typeAndAccept(dialog, "fresh");
    });

    ASSERT_EQ(result, 1);
    EXPECT_EQ(q(ofn.lpstrFile), padded(QDir::toNativeSeparators(inDir("fresh.xbi"))));
    EXPECT_EQ(ofn.nFilterIndex, 1);
}

TEST(RecordChecks, BadRecordsFailBeforeAnyDialog)
{
    QWidget closed;
    // The handle is taken before the failing calls and looked up after them, to show that
    // rejecting records does not disturb existing handles.
    const std::int32_t closedHandle = handleOf(&closed);
    struct {
        const char* name;
        std::int32_t structSize;
        std::int32_t owner;
        std::uint32_t code;
    } cases[] = {
        {"ZeroSize", 0, 0, CDERR_STRUCTSIZE},
        {"WrongSize", 80, 0, CDERR_STRUCTSIZE},
        {"UnknownOwner", 76, 0x7FFFFFF1, CDERR_DIALOGFAILURE},
        {"NegativeOwner", 88, -5, CDERR_DIALOGFAILURE},
    };
    // No driver is running here, so a record that got as far as a real dialog would block the
    // test. The owner rows use sizes 76 and 88, which have to pass the size check for the owner's
    // error code to appear.
    for (const auto& c : cases) {
        OPENFILENAME ofn = makeRecord(0);
        ofn.lStructSize = c.structSize;
        ofn.hwndOwner = c.owner;
        EXPECT_EQ(GetOpenFileNameA(ofn), 0) << c.name;
        EXPECT_EQ(CommDlgExtendedError(), c.code) << c.name;
    }
    EXPECT_EQ(widgetOf(closedHandle), &closed);
}

TEST(AnswerSeam, AnswersInOrderRecordsTheCallsAndThenShowsTheRealDialog)
{
    // This test has no fixture to clear the queue, so it does so itself at both ends.
    clearOpenFileAnswers();
    queueOpenFileAnswer(OpenFileAnswer::fail(0x3002));
    queueOpenFileAnswer(OpenFileAnswer::choose({"/flash/update.exe"}, 2));

    OPENFILENAME first = makeRecord(0, "A|*.a|B|*.b||");
    first.lpstrTitle = u"first";
    EXPECT_EQ(GetOpenFileNameA(first), 0);
    EXPECT_EQ(CommDlgExtendedError(), 0x3002u);

    OPENFILENAME second = makeRecord(0, "A|*.a|B|*.b||");
    second.lpstrTitle = u"second";
    EXPECT_EQ(GetOpenFileNameA(second), 1);
    EXPECT_EQ(q(second.lpstrFile), padded("/flash/update.exe"));
    EXPECT_EQ(q(second.lpstrFileTitle), padded("update.exe"));
    EXPECT_EQ(second.nFilterIndex, 2);

    ASSERT_EQ(answeredOpenFileRecords().size(), 2u);
    EXPECT_EQ(q(answeredOpenFileRecords()[0].lpstrTitle), "first");
    EXPECT_EQ(q(answeredOpenFileRecords()[1].lpstrTitle), "second");
    // By now second.lpstrFile holds the chosen path, while the recorded copy still has its NULs:
    // it was taken before the results were written.
    EXPECT_EQ(q(answeredOpenFileRecords()[1].lpstrFile), QString(260, nul)) << "the record as it was given";

    OPENFILENAME third = makeRecord(0);
    // Both answers are used up, so the third call opens a real dialog that needs someone to close
    // it. Such a call is not recorded, hence the count stays at 2.
    FileDialogDriver driver([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(GetOpenFileNameA(third), 0);
    EXPECT_TRUE(driver.ran());
    EXPECT_EQ(answeredOpenFileRecords().size(), 2u);
    clearOpenFileAnswers();
}

} // namespace
