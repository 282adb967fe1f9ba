// SPDX-License-Identifier: GPL-3.0-or-later
#include <OpenFileName.h>
#include <WindowServices.h>
#include <cCommonDialog.h>
#include <cDialogError.h>

#include <gtest/gtest.h>

#include <optional>

using namespace trovik::platform;
using trovik::dialogs::cCommonDialog;
using trovik::dialogs::cDialogError;

namespace {

// These tests check what the platform layer refuses: addresses that must not reach the shell,
// dialog records of a wrong size, and a file name too long for the dialog wrapper. Each expects an
// error code or a raised error in place of a started program or an open dialog, so they can run
// unattended.
TEST(Win32Shell, RefusesEveryAddressButWebAndMailWithoutAskingTheShell)
{
    // Each of these would start a program or open a file if it reached the shell.
    const std::pair<const char16_t*, std::int32_t> cases[] = {
        {u"", kShellFileNotFound},
        {u"http://", kShellFileNotFound},
        {u"https:///path", kShellFileNotFound},
        {u"mailto:", kShellFileNotFound},
        {u"C:\\windows\\notepad.exe", kShellAccessDenied},
        {u"notepad", kShellAccessDenied},
        {u"file:///C:/windows/notepad.exe", kShellAccessDenied},
        {u"\\\\server\\share\\setup.exe", kShellAccessDenied},
        {u"httpx://trovik.example.org", kShellAccessDenied},
    };
    // An empty address, or a permitted scheme with no target after it, counts as not found; the
    // rest are denied. "httpx" shows that a scheme must match whole, not just begin like a
    // permitted one.
    for (const auto& [address, code] : cases)
        EXPECT_EQ(ShellExecuteA(0, u"", address, u"", u"c:\\", kSwShowNormal), code)
            << ::testing::PrintToString(std::u16string(address));
}

TEST(Win32OpenFileDialog, RecordOfAnUnknownSizeFailsBeforeAnyDialog)
{
    for (const std::int32_t size : {0, 12, 80, 152}) {
        OPENFILENAME ofn;
        ofn.lStructSize = size;
        ofn.nMaxFile = 260;
        // The buffer agrees with nMaxFile, so the size is what gets refused.
        ofn.lpstrFile = std::u16string(260, u'\0');
        EXPECT_EQ(GetOpenFileNameA(ofn), 0) << size;
        EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE) << size;
    }
}

TEST(Win32OpenFileDialog, WrapperErrorsNameTheProgramWithoutItsExtension)
{
    // This is the test program's own name, so renaming the executable means changing it here and
    // in the Source check below.
    EXPECT_EQ(executableBaseName(), u"trovik_win32_platform_tests");

    // A failing record reaches the wrapper's caller as ExtendedError OR 13450, with that source.
    cCommonDialog dialog;
    dialog.setFilename(std::u16string(261, u'f'));
    // If ShowOpen raises nothing this stays empty, and the assertion stops the test before it is
    // dereferenced.
    std::optional<cDialogError> error;
    try {
        dialog.ShowOpen();
    } catch (const cDialogError& raised) {
        error = raised;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Source(), u"trovik_win32_platform_tests.cCommonDialog");
    EXPECT_EQ(dialog.Filename(), std::u16string(261, u'f'));
}

} // namespace
