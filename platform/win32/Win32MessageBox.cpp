// SPDX-License-Identifier: GPL-3.0-or-later
#include <WindowServices.h>

#include "WindowsText.h"

#include <windows.h>

namespace trovik::platform {

// Copies the prompt into a NUL-ended string and returns MessageBoxW's result unchanged; owner 0
// becomes a null HWND.
int MsgBox(std::u16string_view prompt, int style, std::int32_t owner)
{
    const std::wstring text = win32::systemText(prompt);
    return MessageBoxW(win32::systemHandle<HWND>(owner), text.c_str(), L"Trovik", static_cast<UINT>(style));
}

} // namespace trovik::platform
