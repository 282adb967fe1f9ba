// SPDX-License-Identifier: GPL-3.0-or-later
#include "WideName.h"

#include "Text.h"

#include <windows.h>

namespace trovik::win32 {

namespace {

// Folders are limited to 12 characters less than files (room for an 8.3 name), so the long
// form starts there.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool startsWith(const std::wstring& text, std::wstring_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

unsigned long resolve(const std::wstring& name, std::wstring& full)
{
    if (startsWith(name, LR"(\\?\)")) {
        full = name; // taken literally by the system; resolving it would change its meaning
        return 0;
    }
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return ::GetLastError();
        if (length < buffer.size()) {
            buffer.resize(length);
            full = std::move(buffer);
            return 0;
        }
        buffer.assign(length, L'\0'); // the size it needs, its terminating NUL included
    }
}

} // namespace

static_assert(sizeof(wchar_t) == sizeof(char16_t)); // the system's wide characters are UTF-16 units

bool toWide(std::string_view utf8, std::wstring& wide)
{
    std::u16string units;
    const bool converted = toUtf16(utf8, units);
    wide.assign(units.begin(), units.end());
    return converted;
}

std::string toUtf8(std::wstring_view wide)
{
    return utf8Of(std::u16string(wide.begin(), wide.end()));
}

std::wstring longForm(const std::wstring& full)
{
    if (full.size() < kClassicLimit || startsWith(full, LR"(\\?\)") || startsWith(full, LR"(\\.\)"))
        return full;
    if (startsWith(full, LR"(\\)"))
        return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

std::wstring comparedName(std::wstring_view name)
{
    // Without LCMAP_LINGUISTIC_CASING, the casing of the file systems.
    std::wstring upper(name.size(), L'\0');
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                       upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return length == static_cast<int>(name.size()) ? upper : std::wstring(name);
}

unsigned long fullName(const std::string& path, std::wstring& full)
{
    if (path.find('\0') != std::string::npos)
        return ERROR_INVALID_NAME;
    std::wstring wide;
    if (!toWide(path, wide))
        return ERROR_NO_UNICODE_TRANSLATION;
    // Resolved here, as the system resolves a classic name, because it resolves no \\?\ name.
    return resolve(wide, full);
}

unsigned long systemName(const std::string& path, std::wstring& name)
{
    std::wstring full;
    if (const unsigned long code = fullName(path, full))
        return code;
    // A short relative name can be long too, once joined to the current folder.
    name = longForm(full);
    return 0;
}

} // namespace trovik::win32
