// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemError.h"

#include "WideName.h"

#include <windows.h>

namespace trovik::win32 {

// Turns a Win32 error code into text, and systemFileError() joins that text with the code, action
// and path into an Error.
std::string systemMessage(unsigned long code)
{
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // When the call fails, text stays null and length 0, so the message is empty and the code's
    // number is returned below.
    std::wstring message(text != nullptr ? text : L"", length);
    ::LocalFree(text);
    // The line end goes first, as it hides the full stop: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (!message.empty() && message.back() == L'.')
        message.pop_back();
    if (message.empty())
        return "system error " + std::to_string(code);
    return toUtf8(message);
}

Error systemFileError(unsigned long code, const char* source, const std::string& action, const std::string& path)
{
    return fileError(static_cast<int>(code), source, action, path, systemMessage(code));
}

} // namespace trovik::win32
