// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideName.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace trovik::test {
namespace {

using win32::longForm;
using win32::systemName;
using win32::toUtf8;
using win32::toWide;

TEST(WideName, UnicodeNamesGoThereAndBack)
{
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"update.exe", L"update.exe"},
        {"P\xc3\xa4" "ckchen \xe2\x98\x83.exe", L"P\u00e4ckchen \u2603.exe"},
        {"note \xf0\x9d\x84\x9e", L"note \U0001D11E"}, // outside the BMP: a surrogate pair
    };
    for (const auto& c : cases) {
        std::wstring wide;
        EXPECT_TRUE(toWide(c.utf8, wide)) << c.utf8;
        EXPECT_EQ(wide, c.wide) << c.utf8;
        EXPECT_EQ(toUtf8(c.wide), c.utf8);
    }
}

TEST(WideName, RefusesNamesTheSystemWouldReadOtherwise)
{
    // The explicit length 15 keeps the null inside the last name (10 + 1 + 4); passed on, the
    // system would stop there and see "update.exe".
    const struct {
        std::string path;
        unsigned long code;
    } cases[] = {
        {"fw.e\xff\xfe", ERROR_NO_UNICODE_TRANSLATION},
        {"up.e\xe2\x82", ERROR_NO_UNICODE_TRANSLATION}, // a sequence cut short
        {"s.\xed\xa0\x80", ERROR_NO_UNICODE_TRANSLATION}, // an encoded surrogate
        {std::string("update.exe\0.xbi", 15), ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        // A refused name must leave the output argument as it was.
        std::wstring name = L"unchanged";
        EXPECT_EQ(systemName(c.path, name), c.code) << c.path;
        EXPECT_EQ(name, L"unchanged");
    }
}

TEST(WideName, LongNamesTakeTheLiteralForm)
{
    const std::wstring folder(120, L'f');
    const std::wstring longTail = folder + L"\\" + folder + L"\\update.exe"; // 253 characters
    // With "C:\" in front, longTail makes 255 characters, under MAX_PATH, yet the literal form is
    // already expected. The system does not resolve "." or ".." or turn slashes after \\?\, so
    // that has to happen before the prefix goes on; a name that arrives with the prefix is not
    // touched.
    const struct {
        std::string path;
        std::wstring name;
    } cases[] = {
        {"C:\\Flash\\update.exe", L"C:\\Flash\\update.exe"},
        {"C:/Flash/sub/../update.exe", L"C:\\Flash\\update.exe"},
        {"C:\\" + toUtf8(longTail), L"\\\\?\\C:\\" + longTail},
        {"C:/" + toUtf8(folder) + "/./" + toUtf8(folder) + "/x/../update.exe", L"\\\\?\\C:\\" + longTail},
        {"\\\\server\\share\\" + toUtf8(longTail), L"\\\\?\\UNC\\server\\share\\" + longTail},
        {"\\\\?\\C:\\Flash\\.\\update.exe", L"\\\\?\\C:\\Flash\\.\\update.exe"}, // taken as it stands
        {"NUL", L"\\\\.\\NUL"},
    };
    for (const auto& c : cases) {
        std::wstring name;
        ASSERT_EQ(systemName(c.path, name), 0u) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
    }
}

TEST(WideName, RelativeNamesBecomeAbsoluteAndLongOnesLiteral)
{
    wchar_t current[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
    ASSERT_GT(length, 0u);
    // The current folder comes without a closing backslash unless it is a drive's root, so one is
    // added just where it lacks.
    std::wstring here(current, length);
    if (here.back() != L'\\')
        here += L'\\';

    std::wstring name;
    ASSERT_EQ(systemName("update.exe", name), 0u);
    EXPECT_EQ(name, here + L"update.exe");

    // Short alone, long once joined to the current folder.
    const std::wstring relative = std::wstring(MAX_PATH - here.size(), L'r') + L".exe";
    // The joined name has 264 characters wherever the test runs: with a 20-character folder,
    // relative is 240 letters plus ".exe". This check makes sure that relative alone stays below
    // the limit, so the length must be judged after joining.
    ASSERT_LT(relative.size(), std::size_t{MAX_PATH});
    ASSERT_EQ(systemName(toUtf8(relative), name), 0u);
    EXPECT_EQ(name, longForm(here + relative));
    EXPECT_EQ(name.substr(0, 4), L"\\\\?\\");
}

} // namespace
} // namespace trovik::test
