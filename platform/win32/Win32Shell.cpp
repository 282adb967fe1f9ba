// SPDX-License-Identifier: GPL-3.0-or-later
#include <WindowServices.h>

#include "WindowsText.h"

#include <windows.h>

#include <shellapi.h>

namespace trovik::platform {

namespace {

// Opens an address through the shell once shellRefusal answers 0; any other code is returned
// before a text is converted or the shell called. Empty optional texts go as null, which for the
// verb means the default action.
const wchar_t* optionalText(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

std::int32_t ShellExecuteA(std::int32_t owner, std::u16string_view operation, std::u16string_view file,
    std::u16string_view parameters, std::u16string_view directory, std::int32_t showCmd)
{
    if (const std::int32_t code = shellRefusal(file))
        return code;
    const std::wstring address = win32::systemText(file);
    const std::wstring verb = win32::systemText(operation);
    const std::wstring arguments = win32::systemText(parameters);
    const std::wstring folder = win32::systemText(directory);
    const HINSTANCE result = ShellExecuteW(win32::systemHandle<HWND>(owner), optionalText(verb), address.c_str(),
        optionalText(arguments), optionalText(folder), showCmd);
    // ShellExecuteW returns a number dressed as an HINSTANCE, not a real handle, so narrowing it
    // keeps the code that shellSucceeded tests.
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(result));
}

} // namespace trovik::platform
