// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Shell.h"

#include "WindowsText.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cwctype>

namespace trovik::platform {

namespace {

const wchar_t* optionalText(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

bool startsWithNoCase(std::wstring_view text, std::wstring_view start)
{
    return text.size() >= start.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

// 0 for an address of the kinds the links use, else the code of its refusal. A web address
// needs a host, a mail address a recipient.
std::int32_t refusal(std::wstring_view address)
{
    for (const std::wstring_view web : {L"http://", L"https://"}) {
        if (startsWithNoCase(address, web)) {
            const std::wstring_view host = address.substr(web.size());
            return host.empty() || host.front() == L'/' ? kShellFileNotFound : 0;
        }
    }
    if (startsWithNoCase(address, L"mailto:"))
        return address.size() == 7 ? kShellFileNotFound : 0;
    return address.empty() ? kShellFileNotFound : kShellAccessDenied;
}

} // namespace

std::int32_t ShellExecuteA(std::int32_t owner, std::u16string_view operation, std::u16string_view file,
                           std::u16string_view parameters, std::u16string_view directory,
                           std::int32_t showCmd)
{
    const std::wstring address = win32::systemText(file);
    if (const std::int32_t code = refusal(address))
        return code;
    const std::wstring verb = win32::systemText(operation);
    const std::wstring arguments = win32::systemText(parameters);
    const std::wstring folder = win32::systemText(directory);
    const HINSTANCE result = ShellExecuteW(win32::systemHandle<HWND>(owner), optionalText(verb), address.c_str(),
                                           optionalText(arguments), optionalText(folder), showCmd);
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(result));
}

} // namespace trovik::platform
