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

#include <algorithm>
#include <optional>

using namespace trovik::platform;
using trovik::dialogs::cCommonDialog;
using trovik::dialogs::cDialogError;
using trovik::dialogs::GCommonDialog;

namespace {

const char16_t nul = u'\0';

// The result carries its length, so NULs inside it survive comparison: "A|B" becomes three units,
// A, NUL and B. A bare literal on the expected side would end at its first NUL. A bar that must
// stay a bar cannot be written through this helper.
std::u16string nuls(std::u16string text)
{
    // Test texts write NUL as "|" so the tables stay readable.
    std::replace(text.begin(), text.end(), u'|', nul);
    return text;
}

// The parentheses matter: in braces the two values would be read as a list of characters, not as a
// count and a fill.
std::u16string repeated(std::size_t count, char16_t c)
{
    return std::u16string(count, c);
}

// Built from the running test program, so renaming the binary does not break the checks. Just the
// last extension goes: a program called "dialogs.test.exe" gives "dialogs.test.cCommonDialog".
std::u16string expectedSource()
{
    return (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".cCommonDialog")
        .toStdU16String();
}

bool contains(const std::u16string& text, std::u16string_view part)
{
    return text.find(part) != std::u16string::npos;
}

// The queued answers and the recorded calls live outside the fixture and outlast a test. Clearing
// them on both sides keeps an answer that was never used from being taken by a dialog of the next
// test.
class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override { clearOpenFileAnswers(); }
    void TearDown() override { clearOpenFileAnswers(); }

    // Shows the dialog with a pre-answer and hands back the record it was given.
    OPENFILENAME showAnswered(cCommonDialog& dialog, OpenFileAnswer answer)
    {
        // Clearing first makes the count below speak of this call alone. It also drops whatever
        // the test queued before, so tests that queue by themselves call ShowOpen through
        // showExpectingError instead.
        clearOpenFileAnswers();
        queueOpenFileAnswer(std::move(answer));
        dialog.ShowOpen();
        EXPECT_EQ(answeredOpenFileRecords().size(), 1u);
        // EXPECT_EQ does not stop the test, so the empty case needs its own way out before back().
        // The record is returned by value and stays valid when the answers are cleared again.
        return answeredOpenFileRecords().empty() ? OPENFILENAME{} : answeredOpenFileRecords().back();
    }

    // Gives the error ShowOpen raised, or nothing when it returned normally. Any other exception
    // type passes through and fails the test. No answer is queued here: a test that expects the
    // call to reach the dialog queues one first.
    std::optional<cDialogError> showExpectingError(cCommonDialog& dialog)
    {
        try {
            dialog.ShowOpen();
        } catch (const cDialogError& error) {
            return error;
        }
        return std::nullopt;
    }

    // The state after a cancel or a failure is not that of a new object: the filter index goes to
    // -1, while a new dialog starts at 1.
    static void expectCleared(const cCommonDialog& dialog)
    {
        EXPECT_EQ(dialog.Filename(), u"");
        EXPECT_EQ(dialog.FileTitle(), u"");
        EXPECT_EQ(dialog.Filter(), u"");
        EXPECT_EQ(dialog.flags(), 0);
        EXPECT_EQ(dialog.FilterIndex(), -1);
    }
};

TEST_F(WrapperTest, NewObjectHoldsTheInitialValues)
{
    cCommonDialog dialog;
    EXPECT_EQ(dialog.FilterIndex(), 1);
    EXPECT_TRUE(dialog.DialogTitle().empty());
    EXPECT_TRUE(dialog.InitDir().empty());
    EXPECT_TRUE(dialog.DefaultExt().empty());
    EXPECT_TRUE(dialog.Filter().empty());
    EXPECT_TRUE(dialog.Filename().empty());
    EXPECT_TRUE(dialog.FileTitle().empty());
    EXPECT_EQ(dialog.flags(), 0);
    EXPECT_EQ(dialog.hWnd(), 0);
    EXPECT_FALSE(dialog.CancelError());
    EXPECT_FALSE(dialog.HookDialog());
    EXPECT_EQ(dialog.hInstance(), 0);
    EXPECT_EQ(dialog.TemplateName(), 0);
    // The inner object does not exist before the first ShowOpen, so code that asks for its
    // APIReturn or ExtendedError must have shown the dialog first.
    EXPECT_EQ(dialog.commonDialog(), nullptr);
}

// The first three values after the name are set on the dialog; the last three are what the record
// must then hold. The expected flags serve twice, as they must also come back through flags().
struct FlagsCase {
    const char* name;
    std::int32_t flags;
    std::int32_t hInstance;
    bool hook;
    std::int32_t recordFlags;
    std::int32_t recordHInstance;
    std::int32_t recordTemplate;
    // GoogleTest finds this by argument-dependent lookup and prints the case name where it would
    // otherwise dump the bytes of the struct.
    friend void PrintTo(const FlagsCase& c, std::ostream* os) { *os << c.name; }
};

class FlagsTest : public WrapperTest, public ::testing::WithParamInterface<FlagsCase> {};

TEST_P(FlagsTest, OnlyTheKnownSwitchesReachTheRecordAndComeBack)
{
    const FlagsCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setFlags(c.flags);
    dialog.setHInstance(c.hInstance);
    // Set in all cases, so a 0 in the record shows that the template was dropped and not merely
    // never given.
    dialog.setTemplateName(101);
    dialog.setHookDialog(c.hook);
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::choose({"/flash/update.exe"}));

    EXPECT_EQ(record.Flags, c.recordFlags);
    EXPECT_EQ(record.hInstance, c.recordHInstance);
    EXPECT_EQ(record.lpTemplateName, c.recordTemplate);
    // A fixed number, not sizeof: the record here holds string objects and is larger than that.
    EXPECT_EQ(record.lStructSize, 76);
    EXPECT_EQ(dialog.flags(), c.recordFlags) << "flags becomes the Flags the dialog returned";
}

// Switches outside the known set vanish: 0x1800 is path-must-exist (0x800) with file-must-exist
// (0x1000), and only the latter arrives. Others pull in a companion: multi-select 0x200 becomes
// 0x80200 and the hook switch becomes 0x80020, both with the Explorer bit 0x80000. A template
// needs its bit and a module above zero together, so 7 passes while 0 and -3 do not.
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

    // A second, fresh object shows that the bit came from the caller's flags and is not set by
    // showing the dialog.
    cCommonDialog plain;
    showAnswered(plain, OpenFileAnswer::choose({"/flash/update.exe"}));
    EXPECT_EQ(plain.flags() & OFN_READONLY, 0);
}

TEST_F(WrapperTest, ClearsTheTemplateBitInFlagsBeforeTheCall)
{
    // An overlong name stops the call before the dialog and leaves flags as ShowOpen passed it.
    cCommonDialog dialog;
    dialog.setFlags(OFN_ENABLETEMPLATE | OFN_PATHMUSTEXIST);
    // One more than the 260 units of the single-selection buffer.
    dialog.setFilename(repeated(261, u'x'));
    EXPECT_TRUE(showExpectingError(dialog).has_value());
    // The path bit is still there, though it never reaches a record: flags is overwritten with the
    // returned value after the dialog, and this call did not get that far. The template bit is
    // gone because no module was set.
    EXPECT_EQ(dialog.flags(), OFN_PATHMUSTEXIST);
}

TEST_F(WrapperTest, OwnerAndTextsReachTheRecord)
{
    cCommonDialog dialog;
    dialog.setDialogTitle(u"Chose Siemens Flash Package");
    dialog.setInitDir(u"/flash");
    dialog.setDefaultExt(u"exe");
    dialog.setFilename(u"update.exe");
    dialog.setFileTitle(u"title");
    QWidget owner;
    dialog.setHWnd(handleOf(&owner));
    // A cancel is enough here, since the record is kept whatever the answer is.
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::cancel());

    EXPECT_EQ(record.hwndOwner, handleOf(&owner));
    EXPECT_EQ(record.lpstrTitle, u"Chose Siemens Flash Package");
    EXPECT_EQ(record.lpstrInitialDir, u"/flash");
    EXPECT_EQ(record.lpstrDefExt, u"exe");
    EXPECT_EQ(record.nMaxFile, 260);
    EXPECT_EQ(record.nMaxFileTitle, 260);
    // The buffer is handed over at full size, padded with NULs: 10 characters and 250 NULs make
    // 260, as do 5 and 255 for the title below.
    EXPECT_EQ(record.lpstrFile, u"update.exe" + repeated(250, nul));
    EXPECT_EQ(record.lpstrFileTitle, u"title" + repeated(255, nul));
    EXPECT_TRUE(record.lpstrCustomFilter.empty());
    EXPECT_EQ(record.nMaxCustFilter, 0);
    EXPECT_EQ(record.lCustData, 0);
    EXPECT_FALSE(record.lpfnHook);
    EXPECT_EQ(record.nFileOffset, 0);
    EXPECT_EQ(record.nFileExtension, 0);
}

// -1 is accepted as "no owner" and turned into 0. Another handle that belongs to no window makes
// the call fail, as UnknownOwnerWindowFailsWithoutADialog shows.
TEST_F(WrapperTest, OwnerMinusOneMeansNoOwner)
{
    cCommonDialog dialog;
    dialog.setHWnd(-1);
    EXPECT_EQ(showAnswered(dialog, OpenFileAnswer::cancel()).hwndOwner, 0);
}

// Windows takes index 0 to mean the custom filter, which the record leaves empty, so 0 is moved to
// the first pair. Negative values are not corrected.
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
    // The colon separates just as the bar does, so "A:B|b" yields three items and a colon inside a
    // description would shift the pairs after it. An empty filter still gets the two closing NULs.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*",
         u"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*||"},
        {u"A:B|b", u"A|B|b||"},
        {u"", u"||"},
        {u"Bilder 🖼|*.png", u"Bilder 🖼|*.png||"},
    };
    // Only the expected text goes through nuls; the bars in the input are real ones that
    // convertFilter must replace itself.
    for (const auto& [filter, converted] : cases)
        EXPECT_EQ(GCommonDialog::convertFilter(filter), nuls(converted)) << ::testing::PrintToString(filter);
}

// Pairs count from 1, and the result keeps the NUL between description and pattern but not the one
// after the pattern. A number outside the list, or a pair without a pattern, gives an empty text.
TEST(PairPick, PicksDescriptionNulPatternOfTheNumberedPair)
{
    const std::u16string list = nuls(u"Firmware Files (*.xbi)|*.xbi|All Files (*.*)|*.*||");
    const std::tuple<std::u16string, int, std::u16string> cases[] = {
        {list, 1, nuls(u"Firmware Files (*.xbi)|*.xbi")},
        {list, 2, nuls(u"All Files (*.*)|*.*")},
        {list, 3, u""},
        {list, 0, u""},
        {list, -1, u""},
        {nuls(u"A|B|b||"), 1, nuls(u"A|B")},
        {nuls(u"A|B|b||"), 2, u""}, // b has no pattern
        {nuls(u"||"), 1, u""},
        {u"", 1, u""},
    };
    for (const auto& [filterList, k, pair] : cases)
        EXPECT_EQ(GCommonDialog::pickPair(filterList, k), pair) << ::testing::PrintToString(filterList) << " k=" << k;
}

TEST_F(WrapperTest, ChosenFileFillsTheResults)
{
    cCommonDialog dialog;
    dialog.setFilter(u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*");
    dialog.setFlags(0x1800);
    // Characters outside ASCII, one of them a surrogate pair, check the way through QString and
    // back; the two dots check that the title keeps the whole file name.
    const std::u16string path = u"/flash/Prüfung ä 🖼/update.v2.exe";
    const OPENFILENAME record = showAnswered(dialog, OpenFileAnswer::choose({QString::fromStdU16String(path)}, 2));

    EXPECT_EQ(record.lpstrFilter, nuls(u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*||"));
    EXPECT_EQ(dialog.Filename(), path);
    EXPECT_EQ(dialog.FileTitle(), u"update.v2.exe");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    // The property no longer holds the list it was given, but the chosen pair alone, with a NUL
    // where the bar was.
    EXPECT_EQ(dialog.Filter(), nuls(u"All Files (*.*)|*.*"));
    EXPECT_EQ(dialog.flags(), OFN_FILEMUSTEXIST);
    ASSERT_NE(dialog.commonDialog(), nullptr);
    EXPECT_EQ(dialog.commonDialog()->APIReturn(), 1);
    EXPECT_EQ(dialog.commonDialog()->ExtendedError(), 0);
}

TEST_F(WrapperTest, SecondShowOpenStartsFromTheFirstResults)
{
    cCommonDialog dialog;
    dialog.setFilter(u"Executeable Files (*.exe)|*.exe|All Files (*.*)|*.*");
    showAnswered(dialog, OpenFileAnswer::choose({"/flash/update.exe"}, 2));
    clearOpenFileAnswers();
    const OPENFILENAME second = showAnswered(dialog, OpenFileAnswer::cancel());

    // The path has 17 characters, so the eighteenth unit is the NUL that ends it.
    EXPECT_EQ(second.lpstrFile.substr(0, 18), nuls(u"/flash/update.exe|"));
    // The pair kept from the first call already has its NUL inside; converting it again just adds
    // the two closing ones, so it is a valid list of one.
    EXPECT_EQ(second.lpstrFilter, nuls(u"All Files (*.*)|*.*||"));
    EXPECT_EQ(second.nFilterIndex, 2);
}

struct CancelCase {
    const char* name;
    bool cancelError;
    std::uint32_t extendedError; // 0: the user cancelled
    // Without a value, ShowOpen must return normally.
    std::optional<std::int32_t> number;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class CancelAndFailureTest : public WrapperTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelAndFailureTest, ClearsTheResultsAndRaisesWhatItShould)
{
    const CancelCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setCancelError(c.cancelError);
    // All results start out filled, so that the clearing can be seen. The title, the owner and
    // CancelError are the caller's settings and must survive it.
    dialog.setFilename(u"/flash/old.exe");
    dialog.setFileTitle(u"old.exe");
    dialog.setFilter(u"Executeable Files (*.exe)|*.exe");
    dialog.setFlags(0x1800);
    dialog.setDialogTitle(u"Title");
    QWidget owner;
    dialog.setHWnd(handleOf(&owner));
    queueOpenFileAnswer(c.extendedError == 0 ? OpenFileAnswer::cancel() : OpenFileAnswer::fail(c.extendedError));

    const std::optional<cDialogError> error = showExpectingError(dialog);

    expectCleared(dialog);
    EXPECT_EQ(dialog.DialogTitle(), u"Title");
    EXPECT_EQ(dialog.hWnd(), handleOf(&owner));
    EXPECT_EQ(dialog.CancelError(), c.cancelError);
    EXPECT_EQ(dialog.commonDialog()->APIReturn(), 0);
    EXPECT_EQ(dialog.commonDialog()->ExtendedError(), static_cast<std::int32_t>(c.extendedError));
    // This has to stop the test on a mismatch, as the code below reads c.number without asking
    // again.
    ASSERT_EQ(error.has_value(), c.number.has_value());
    if (!error)
        return;
    EXPECT_EQ(error->Number(), *c.number);
    EXPECT_EQ(error->Source(), expectedSource());
    if (c.extendedError == 0) {
        EXPECT_EQ(error->Description(), u"User selected cancel.");
        EXPECT_STREQ(error->what(), "User selected cancel.");
    } else {
        // The message gives the code in upper-case hex with at least four digits: 2 appears as
        // 0x0002.
        const std::u16string code =
            QString::number(c.extendedError, 16).toUpper().rightJustified(4, u'0').toStdU16String();
        EXPECT_TRUE(contains(error->Description(), u"open-file dialog failed")) << error->what();
        EXPECT_TRUE(contains(error->Description(), u"0x" + code)) << error->what();
    }
}

// CancelError decides about a cancel only; failures raise either way. 13450 is 0x348A, so OR with
// 0x3003 gives 0x348B (13451), while OR with 2 changes nothing because that bit is already set.
// The number alone therefore does not tell the failures apart, which is why the test also looks
// for the code in the description.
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
    // The slash and 259 letters make 260 characters, which leaves no room for the NUL in a buffer
    // of 260.
    queueOpenFileAnswer(OpenFileAnswer::choose({"/" + QString(259, u'p')}));
    const std::optional<cDialogError> error = showExpectingError(dialog);
    ASSERT_TRUE(error);
    // CancelError is on, yet the number is that of the failure and not 20001: a path that does not
    // fit must not pass for a cancel.
    EXPECT_EQ(error->Number(), 0x3003 | 13450);
    expectCleared(dialog);

    // 259 characters and the NUL fill the buffer exactly.
    cCommonDialog fitting;
    clearOpenFileAnswers();
    showAnswered(fitting, OpenFileAnswer::choose({"/" + QString(258, u'p')}));
    EXPECT_EQ(fitting.Filename().size(), 259u);
}

TEST_F(WrapperTest, UnknownOwnerWindowFailsWithoutADialog)
{
    cCommonDialog dialog;
    // No answer is queued, because the call has to fail on the owner before a dialog would need
    // one.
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
    dialog.setFileTitle(u"kept");
    const OPENFILENAME record =
        showAnswered(dialog, OpenFileAnswer::choose({"/flash/a.exe", "/flash/b.xbi"}));

    EXPECT_EQ(record.nMaxFile, 8192);
    EXPECT_EQ(record.nMaxFileTitle, 8192);
    EXPECT_EQ(record.lpstrFile.size(), 8192u);
    EXPECT_EQ(record.lpstrFileTitle.size(), 8192u);
    EXPECT_EQ(dialog.Filename().size(), 8192u);
    // The folder comes once, then the names, then an empty entry as the end: 6+1, 5+1 and 5+2
    // units make 20, and the rest is padding. Unlike a single choice, the text is not cut at its
    // first NUL, so callers must split it themselves.
    EXPECT_EQ(dialog.Filename(), nuls(u"/flash|a.exe|b.xbi||") + repeated(8192 - 20, nul));
    // With multi-select the title is not written back, so the caller's own text stays.
    EXPECT_EQ(dialog.FileTitle(), u"kept");
    EXPECT_EQ(dialog.flags(), OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER);
}

struct OverlongCase {
    const char* name;
    std::int32_t flags;
    std::size_t filenameLength;
    std::size_t fileTitleLength;
    bool fails;
    friend void PrintTo(const OverlongCase& c, std::ostream* os) { *os << c.name; }
};

class OverlongTest : public WrapperTest, public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongTest, NamesLongerThanTheBufferFailBeforeAnyDialog)
{
    const OverlongCase& c = GetParam();
    cCommonDialog dialog;
    dialog.setFlags(c.flags);
    dialog.setFilename(repeated(c.filenameLength, u'f'));
    dialog.setFileTitle(repeated(c.fileTitleLength, u't'));
    dialog.setFilter(u"All Files (*.*)|*.*");
    dialog.setFilterIndex(2);
    // Queued in the failing cases too: if the length check let a name through, the dialog would
    // take this answer and leave a record, which the check below would notice. CancelError is off,
    // so in the passing cases the cancel raises nothing.
    queueOpenFileAnswer(OpenFileAnswer::cancel());

    const std::optional<cDialogError> error = showExpectingError(dialog);

    EXPECT_EQ(error.has_value(), c.fails);
    EXPECT_EQ(answeredOpenFileRecords().empty(), c.fails) << "no dialog may be shown";
    if (!c.fails)
        return;
    EXPECT_EQ(error->Number(), 5);
    EXPECT_EQ(error->Source(), expectedSource());
    EXPECT_TRUE(contains(error->Description(), u"characters long")) << error->what();
    // The length check comes before anything is changed, so the properties keep the caller's
    // values here, in contrast to a cancel or a dialog failure, which clear them.
    EXPECT_EQ(dialog.Filename(), repeated(c.filenameLength, u'f'));
    EXPECT_EQ(dialog.FileTitle(), repeated(c.fileTitleLength, u't'));
    EXPECT_EQ(dialog.Filter(), u"All Files (*.*)|*.*");
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_EQ(dialog.flags(), c.flags);
}

// A given name may fill the buffer completely, with no room kept for a NUL: 260 passes and 261
// fails, or 8192 and 8193 with multi-select. The title is held to the same limit on its own.
INSTANTIATE_TEST_SUITE_P(Wrapper, OverlongTest, ::testing::Values(
    OverlongCase{"FilenameFillsTheBuffer", 0, 260, 0, false},
    OverlongCase{"FilenameOneTooLong", 0, 261, 0, true},
    OverlongCase{"FileTitleOneTooLong", 0, 0, 261, true},
    OverlongCase{"MultiSelectTakesLongerNames", OFN_ALLOWMULTISELECT, 8192, 8192, false},
    OverlongCase{"MultiSelectFilenameTooLong", OFN_ALLOWMULTISELECT, 8193, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WrapperTest, OverlongNameIsShortenedInTheMessageWithoutCuttingACharacter)
{
    // Between two letters, 131 characters that take two UTF-16 units each: 264 units, placed so
    // that both ends of the shortened text would fall inside such a character.
    std::u16string name = u"a";
    // 1 + 131 * 2 + 1 = 264 units. The message counts these units, not the 133 characters a reader
    // would see.
    for (int i = 0; i < 131; ++i)
        name += u"\U0001F5BC";
    name += u"b";
    cCommonDialog dialog;
    dialog.setFilename(name);
    const std::optional<cDialogError> error = showExpectingError(dialog);
    ASSERT_TRUE(error);
    EXPECT_TRUE(contains(error->Description(), u"is 264 characters long")) << error->what();
    EXPECT_TRUE(contains(error->Description(), u"\u2026")) << error->what();
    // These three bytes are U+FFFD in UTF-8, the character a conversion puts in place of half a
    // surrogate pair.
    EXPECT_EQ(std::string(error->what()).find("\xEF\xBF\xBD"), std::string::npos)
        << "a character cut in two: " << error->what();
}

TEST_F(WrapperTest, VBGetOpenFileNameUsesNoTemplate)
{
    GCommonDialog api;
    cCommonDialog sink;
    std::u16string filename, fileTitle, filter;
    std::int32_t filterIndex = 1;
    // Given on purpose: the bit must reach neither the record nor the flags handed back.
    std::int32_t flags = OFN_ENABLETEMPLATE;
    bool readOnly = true;
    queueOpenFileAnswer(OpenFileAnswer::choose({"/flash/update.exe"}));

    EXPECT_TRUE(api.VBGetOpenFileName(filename, fileTitle, false, false, readOnly, false, filter,
                                      filterIndex, u"", u"", u"", 0, flags, false, sink));

    // Must stop the test when no call was recorded, because front() on an empty list is undefined.
    ASSERT_EQ(answeredOpenFileRecords().size(), 1u);
    // The read-only bit comes from the readOnly argument, as flags did not contain it. Both are
    // passed by reference and hold the dialog's answer afterwards.
    EXPECT_EQ(answeredOpenFileRecords().front().Flags, OFN_READONLY);
    EXPECT_EQ(answeredOpenFileRecords().front().hInstance, 0);
    EXPECT_EQ(flags, OFN_READONLY);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(filename, u"/flash/update.exe");
    EXPECT_EQ(fileTitle, u"update.exe");
    EXPECT_EQ(api.APIReturn(), 1);
}

} // namespace
