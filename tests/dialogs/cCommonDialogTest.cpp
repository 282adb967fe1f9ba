// SPDX-License-Identifier: GPL-3.0-or-later
#include <CommonDialog.h>
#include <GCommonDialog.h>
#include <OpenFileName.h>
#include <WindowHandle.h>
#include <cCommonDialog.h>
#include <cDialogError.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace trovik::platform;
using trovik::dialogs::cCommonDialog;
using trovik::dialogs::cDialogError;
using trovik::dialogs::GCommonDialog;

namespace {

const QChar nul(u'\0');

QString nuls(const char* text)
{
    // Test texts write NUL as "|" so the tables stay readable.
    QString result = QString::fromUtf8(text);
    result.replace(u'|', nul);
    return result;
}

QString expectedSource()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".cCommonDialog";
}

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override { clearOpenFileAnswers(); }
    void TearDown() override { clearOpenFileAnswers(); }

    // Shows the dialog with a pre-answer and hands back the record it was given.
    OPENFILENAME showAnswered(cCommonDialog& dialog, OpenFileAnswer answer)
    {
        clearOpenFileAnswers();
        queueOpenFileAnswer(std::move(answer));
        dialog.ShowOpen();
        EXPECT_EQ(answeredOpenFileRecords().size(), 1u);
        return answeredOpenFileRecords().empty() ? OPENFILENAME{} : answeredOpenFileRecords().back();
    }

    std::optional<cDialogError> showExpectingError(cCommonDialog& dialog)
    {
        try {
            dialog.ShowOpen();
        } catch (const cDialogError& error) {
            return error;
        }
        return std::nullopt;
    }

    static void expectCleared(const cCommonDialog& dialog)
    {
        EXPECT_EQ(dialog.Filename(), QString());
        EXPECT_EQ(dialog.FileTitle(), QString());
        EXPECT_EQ(dialog.Filter(), QString());
        EXPECT_EQ(dialog.flags(), 0);
        EXPECT_EQ(dialog.FilterIndex(), -1);
    }
};

TEST_F(WrapperTest, NewObjectHoldsTheInitialValues)
{
    cCommonDialog dialog;
    EXPECT_EQ(dialog.FilterIndex(), 1);
    EXPECT_TRUE(dialog.DialogTitle().isEmpty());
    EXPECT_TRUE(dialog.InitDir().isEmpty());
    EXPECT_TRUE(dialog.DefaultExt().isEmpty());
    EXPECT_TRUE(dialog.Filter().isEmpty());
    EXPECT_TRUE(dialog.Filename().isEmpty());
    EXPECT_TRUE(dialog.FileTitle().isEmpty());
    EXPECT_EQ(dialog.flags(), 0);
    EXPECT_EQ(dialog.hWnd(), 0);
    EXPECT_FALSE(dialog.CancelError());
    EXPECT_FALSE(dialog.HookDialog());
    EXPECT_EQ(dialog.hInstance(), 0);
    EXPECT_EQ(dialog.TemplateName(), 0);
    EXPECT_EQ(dialog.commonDialog(), nullptr);
}

struct FlagsCase {
    const char* name;
    std::int32_t flags;
    std::int32_t hInstance;
    bool hook;
    std::int32_t recordFlags;
    std::int32_t recordHInstance;
    std::int32_t recordTemplate;
    friend void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }
};

class FlagsTest : public WrapperTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(FlagsTest, OnlyTheKnownSwitchesReachTheRecordAndComeBack)
{
    const FlagsCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setFlags(c.flags);
    dialog.setHInstance(c.hInstance);
    dialog.setTemplateName(101);
    dialog.setHookDialog(c.hook);
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::choose({"/flash/update.exe"}));

    EXPECT_EQ(record.Flags, c.recordFlags);
    EXPECT_EQ(record.hInstance, c.recordHInstance);
    EXPECT_EQ(record.lpTemplateName, c.recordTemplate);
    EXPECT_EQ(record.lStructSize, 76);
    EXPECT_EQ(dialog.flags(), c.recordFlags) << "flags becomes the Flags the dialog returned";
}

INSTANTIATE_TEST_SUITE_P(Wrapper, FlagsTest, ::testing::Values(
    FlagsCase{"FileAndPathMustExist", 0x1800, 0, false, OFN_FILEMUSTEXIST, 0, 0},
    FlagsCase{"PathMustExistAlone", OFN_PATHMUSTEXIST, 0, false, 0, 0, 0},
    FlagsCase{"ReadOnlyAndHidden", OFN_READONLY | OFN_HIDEREADONLY, 0, false, 0x5, 0, 0},
    FlagsCase{"MultiSelectAddsExplorer", OFN_ALLOWMULTISELECT, 0, false, 0x80200, 0, 0},
    FlagsCase{"ExplorerAndHookBitsAreNotRead", OFN_EXPLORER | OFN_ENABLEHOOK, 0, false, 0, 0, 0},
    FlagsCase{"HookSwitchAddsHookAndExplorer", 0, 0, true, 0x80020, 0, 0},
    FlagsCase{"TemplateWithoutModuleIsDropped", OFN_ENABLETEMPLATE, 0, false, 0, 0, 0},
    FlagsCase{"TemplateWithNegativeModuleIsDropped", OFN_ENABLETEMPLATE, -3, false, 0, 0, 0},
    FlagsCase{"TemplateWithModuleIsUsed", OFN_ENABLETEMPLATE, 7, false, OFN_ENABLETEMPLATE, 7, 101},
    FlagsCase{"ModuleWithoutTemplateBitIsUnused", 0, 7, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrapperTest, ReadOnlyStateComesBackThroughFlags)
{
    cCommonDialog dialog;
    dialog.setFlags(OFN_READONLY | OFN_PATHMUSTEXIST);
    showAnswered(dialog, OpenFileAnswer::choose({"/flash/update.exe"}));
    EXPECT_EQ(dialog.flags(), OFN_READONLY);

    cCommonDialog plain;
    showAnswered(plain, OpenFileAnswer::choose({"/flash/update.exe"}));
    EXPECT_EQ(plain.flags() & OFN_READONLY, 0);
}

TEST_F(WrapperTest, ClearsTheTemplateBitInFlagsBeforeTheCall)
{
    // An overlong name stops the call before the dialog and leaves flags as ShowOpen passed it.
    cCommonDialog dialog;
    dialog.setFlags(OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST);
    dialog.setFilename(QString(261, u'x'));
    EXPECT_TRUE(showExpectingError(dialog).has_value());
    EXPECT_EQ(dialog.flags(), OFN_PATHMUSTEXIST);
}

TEST_F(WrapperTest, OwnerAndTextsReachTheRecord)
{
    cCommonDialog dialog;
    dialog.setDialogTitle("Chose Siemens Flash Package");
    dialog.setInitDir("/flash");
    dialog.setDefaultExt("exe");
    dialog.setFilename("update.exe");
    dialog.setFileTitle("title");
    QWidget owner;
    dialog.setHWnd(handleOf(&owner));
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::cancel());

    EXPECT_EQ(record.hwndOwner, handleOf(&owner));
    EXPECT_EQ(record.lpstrTitle, "Chose Siemens Flash Package");
    EXPECT_EQ(record.lpstrInitialDir, "/flash");
    EXPECT_EQ(record.lpstrDefExt, "exe");
    EXPECT_EQ(record.nMaxFile, 260);
    EXPECT_EQ(record.nMaxFileTitle, 260);
    EXPECT_EQ(record.lpstrFile, "update.exe" + QString(250, nul));
    EXPECT_EQ(record.lpstrFileTitle, "title" + QString(255, nul));
    EXPECT_TRUE(record.lpstrCustomFilter.isEmpty());
    EXPECT_EQ(record.nMaxCustFilter, 0);
    EXPECT_EQ(record.lCustData, 0);
    EXPECT_FALSE(record.lpfnHook);
    EXPECT_EQ(record.nFileOffset, 0);
    EXPECT_EQ(record.nFileExtension, 0);
}

TEST_F(WrapperTest, OwnerMinusOneMeansNoOwner)
{
    cCommonDialog dialog;
    dialog.setHWnd(-1);
    EXPECT_EQ(showAnswered(dialog, OpenFileAnswer::cancel()).hwndOwner, 0);
}

TEST_F(WrapperTest, FilterIndexZeroBecomesOneAndOthersPassAsTheyAre)
{
    for (const auto& [given, passed] : {std::pair{0, 1}, {1, 1}, {3, 3}, {-2, -2}}) {
        clearOpenFileAnswers();
        cCommonDialog dialog;
        dialog.setFilterIndex(given);
        EXPECT_EQ(showAnswered(dialog, OpenFileAnswer::cancel()).nFilterIndex, passed) << given;
    }
}

TEST(FilterConversion, BarsAndColonsBecomeNulAndTwoNulsEndTheList)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*",
         "Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*||"},
        {"A:B|b", "A|B|b||"},
        {"", "||"},
    };
    for (const auto& [filter, converted] : cases)
        EXPECT_EQ(GCommonDialog::convertFilter(QString::fromUtf8(filter)), nuls(converted)) << filter;
}

TEST(PairPick, PicksDescriptionNulPatternOfTheNumberedPair)
{
    const QString list = nuls("Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*||");
    const std::tuple<QString, int, QString> cases[] = {
        {list, 1, nuls("Firmware Files (*.xbi)|*.xbi")},
        {list, 2, nuls("All Files (*.*)|*.*")},
        {list, 3, QString()},
        {list, 0, QString()},
        {list, -1, QString()},
        {nuls("A|B|b||"), 1, nuls("A|B")},
        {nuls("A|B|b||"), 2, QString()}, // b has no pattern
        {nuls("||"), 1, QString()},
        {QString(), 1, QString()},
    };
    for (const auto& [filterList, k, pair] : cases)
        EXPECT_EQ(GCommonDialog::pickPair(filterList, k), pair) << filterList.toStdString() << " k=" << k;
}

TEST_F(WrapperTest, ChosenFileFillsTheResults)
{
    cCommonDialog dialog;
    dialog.setFilter("Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*");
    dialog.setFlags(0x1800);
    const QString path = QString::fromUtf8("/flash/Prüfung ä/update.v2.exe");
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::choose({path}, 2));

    EXPECT_EQ(record.lpstrFilter, nuls("Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*||"));
    EXPECT_EQ(dialog.Filename(), path);
    EXPECT_EQ(dialog.FileTitle(), QString::fromUtf8("update.v2.exe"));
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_EQ(dialog.Filter(), nuls("All Files (*.*)|*.*"));
    EXPECT_EQ(dialog.flags(), OFN_FILEMUSTEXIST);
    ASSERT_NE(dialog.commonDialog(), nullptr);
    EXPECT_EQ(dialog.commonDialog()->APIReturn(), 1);
    EXPECT_EQ(dialog.commonDialog()->ExtendedError(), 0);
}

TEST_F(WrapperTest, SecondShowOpenStartsFromTheFirstResults)
{
    cCommonDialog dialog;
    dialog.setFilter("Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*");
    showAnswered(dialog, OpenFileAnswer::choose({"/flash/update.exe"}, 2));
    clearOpenFileAnswers();
    const OPENFILENAME second = showAnswered(dialog, OpenFileAnswer::cancel());

    EXPECT_EQ(second.lpstrFile.left(18), nuls("/flash/update.exe|"));
    EXPECT_EQ(second.lpstrFilter, nuls("All Files (*.*)|*.*||"));
    EXPECT_EQ(second.nFilterIndex, 2);
}

struct CancelCase {
    const char* name;
    bool cancelError;
    std::uint32_t extendedError; // 0: the user cancelled
    std::optional<std::int32_t> number;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelAndFailureTest : public WrapperTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAndFailureTest, ClearsTheResultsAndRaisesWhatItShould)
{
    const CancelCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setCancelError(c.cancelError);
    dialog.setFilename("/flash/old.exe");
    dialog.setFileTitle("old.exe");
    dialog.setFilter("Executeable Files (*.exe)|*.exe");
    dialog.setFlags(0x1800);
    dialog.setDialogTitle("Title");
    QWidget owner;
    dialog.setHWnd(handleOf(&owner));
    queueOpenFileAnswer(c.extendedError == 0 ? OpenFileAnswer::cancel() : OpenFileAnswer::fail(c.extendedError));

    const std::optional<cDialogError> error = showExpectingError(dialog);

    expectCleared(dialog);
    EXPECT_EQ(dialog.DialogTitle(), "Title");
    EXPECT_EQ(dialog.hWnd(), handleOf(&owner));
    EXPECT_EQ(dialog.CancelError(), c.cancelError);
    EXPECT_EQ(dialog.commonDialog()->APIReturn(), 0);
    EXPECT_EQ(dialog.commonDialog()->ExtendedError(), static_cast<std::int32_t>(c.extendedError));
    ASSERT_EQ(error.has_value(), c.number.has_value());
    if (!error)
        return;
    EXPECT_EQ(error->Number(), *c.number);
    EXPECT_EQ(error->Source(), expectedSource());
    if (c.extendedError == 0) {
        EXPECT_EQ(error->Description(), "User selected cancel.");
    } else {
        const QString code = QString::number(c.extendedError, 16).toUpper().rightJustified(4, u'0');
        EXPECT_TRUE(error->Description().contains("open-file dialog failed")) << error->what();
        EXPECT_TRUE(error->Description().contains("0x" + code)) << error->what();
    }
}

INSTANTIATE_TEST_SUITE_P(Wrapper, CancelAndFailureTest, ::testing::Values(
    CancelCase{"CancelSilently", false, 0, std::nullopt},
    CancelCase{"CancelRaises20001", true, 0, 20001},
    CancelCase{"FailureRaisesWithoutCancelError", false, FNERR_BUFFERTOOSMALL, 0x3003 | 13450},
    CancelCase{"FailureRaisesWithCancelError", true, CDERR_DIALOGFAILURE, 0xFFFF | 13450},
    CancelCase{"FailureCodeIsOredWith13450", true, 0x0002, 0x0002 | 13450}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrapperTest, PathLongerThanTheBufferFailsWithTheBufferCode)
{
    // The choice goes through the platform's real write-back, which finds it does not fit.
    cCommonDialog dialog;
    dialog.setCancelError(true);
    queueOpenFileAnswer(OpenFileAnswer::choose({"/" + QString(259, u'p')}));
    const std::optional<cDialogError> error = showExpectingError(dialog);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 0x3003 | 13450);
    expectCleared(dialog);

    // 259 characters and the NUL fill the buffer exactly.
    cCommonDialog fitting;
    clearOpenFileAnswers();
    showAnswered(fitting, OpenFileAnswer::choose({"/" + QString(258, u'p')}));
    EXPECT_EQ(fitting.Filename().size(), 259);
}

TEST_F(WrapperTest, UnknownOwnerWindowFailsWithoutADialog)
{
    cCommonDialog dialog;
    dialog.setHWnd(0x7FFFFFF0);
    const std::optional<cDialogError> error = showExpectingError(dialog);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 0xFFFF | 13450);
    EXPECT_EQ(error->Source(), expectedSource());
}

TEST_F(WrapperTest, MultiSelectUsesLargeBuffersAndReturnsTheWholeFileBuffer)
{
    cCommonDialog dialog;
    dialog.setFlags(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
    dialog.setFileTitle("kept");
    const OPENFILENAME record =
        showAnswered(dialog, OpenFileAnswer::choose({"/flash/a.exe", "/flash/b.xbi"}));

    EXPECT_EQ(record.nMaxFile, 8192);
    EXPECT_EQ(record.nMaxFileTitle, 8192);
    EXPECT_EQ(record.lpstrFile.size(), 8192);
    EXPECT_EQ(record.lpstrFileTitle.size(), 8192);
    EXPECT_EQ(dialog.Filename().size(), 8192);
    EXPECT_EQ(dialog.Filename(), nuls("/flash|a.exe|b.xbi||") + QString(8192 - 20, nul));
    EXPECT_EQ(dialog.FileTitle(), "kept");
    EXPECT_EQ(dialog.flags(), OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER);
}

struct OverlongCase {
    const char* name;
    std::int32_t flags;
    qsizetype filenameLength;
    qsizetype fileTitleLength;
    bool fails;
    friend void PrintTo(const OverlongCase& c, std::ostream* os) { *os << c.name; }
};

class OverlongTest : public WrapperTest, public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongTest, NamesLongerThanTheBufferFailBeforeAnyDialog)
{
    const OverlongCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setFlags(c.flags);
    dialog.setFilename(QString(c.filenameLength, u'f'));
    dialog.setFileTitle(QString(c.fileTitleLength, u't'));
    dialog.setFilter("All Files (*.*)|*.*");
    dialog.setFilterIndex(2);
    queueOpenFileAnswer(OpenFileAnswer::cancel());

    const std::optional<cDialogError> error = showExpectingError(dialog);

    EXPECT_EQ(error.has_value(), c.fails);
    EXPECT_EQ(answeredOpenFileRecords().empty(), c.fails) << "no dialog may be shown";
    if (!c.fails)
        return;
    EXPECT_EQ(error->Number(), 5);
    EXPECT_EQ(error->Source(), expectedSource());
    EXPECT_TRUE(error->Description().contains("characters long")) << error->what();
    EXPECT_EQ(dialog.Filename(), QString(c.filenameLength, u'f'));
    EXPECT_EQ(dialog.FileTitle(), QString(c.fileTitleLength, u't'));
    EXPECT_EQ(dialog.Filter(), "All Files (*.*)|*.*");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_EQ(dialog.flags(), c.flags);
}

INSTANTIATE_TEST_SUITE_P(Wrapper, OverlongTest, ::testing::Values(
    OverlongCase{"FilenameFillsTheBuffer", 0, 260, 0, false},
    OverlongCase{"FilenameOneTooLong", 0, 261, 0, true},
    OverlongCase{"FileTitleOneTooLong", 0, 0, 261, true},
    OverlongCase{"MultiSelectTakesLongerNames", OFN_ALLOWMULTISELECT, 8192, 8192, false},
    OverlongCase{"MultiSelectFilenameTooLong", OFN_ALLOWMULTISELECT, 8193, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrapperTest, VBGetOpenFileNameUsesNoTemplate)
{
    GCommonDialog api;
    cCommonDialog sink;
    QString filename, fileTitle, filter;
    std::int32_t filterIndex = 1;
    std::int32_t flags = OFN_ENABLETEMPLATE;
    bool readOnly = true;
    queueOpenFileAnswer(OpenFileAnswer::choose({"/flash/update.exe"}));

    EXPECT_TRUE(api.VBGetOpenFileName(filename, fileTitle, false, false, readOnly, false, filter,
                                      filterIndex, QString(), QString(), QString(), 0, flags, false, sink));

    ASSERT_EQ(answeredOpenFileRecords().size(), 1u);
    EXPECT_EQ(answeredOpenFileRecords().front().Flags, OFN_READONLY);
    EXPECT_EQ(answeredOpenFileRecords().front().hInstance, 0);
    EXPECT_EQ(flags, OFN_READONLY);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(filename, "/flash/update.exe");
    EXPECT_EQ(fileTitle, "update.exe");
    EXPECT_EQ(api.APIReturn(), 1);
}

} // namespace
