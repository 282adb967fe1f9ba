// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

// The message box and the shell as the window's handlers call them, on every system; each
// system's layer (platform/qt/ over Qt, platform/win32/ over the Win32 calls) implements them.
namespace trovik::platform {

// Message-box style bits and results, by the values callers pass.
inline constexpr int kMsgOkOnly = 0x0;
inline constexpr int kMsgExclamation = 0x30; // OK button and the warning icon
inline constexpr int kMsgOk = 1;             // what a dismissed OK-only box returns

// Shows a modal box with the prompt over the owner window (0: the active one) and the
// program's name, "Trovik", as its title. Returns the button it was closed with (kMsgOk), or 0
// when no box could be shown.
int MsgBox(std::u16string_view prompt, int style, std::int32_t owner);

// Show states and result codes by the shell's convention: a result above 32 is success.
inline constexpr std::int32_t kSwShowNormal = 1;
inline constexpr std::int32_t kShellOpened = 33;
inline constexpr std::int32_t kShellFileNotFound = 2;   // empty or malformed address
inline constexpr std::int32_t kShellAccessDenied = 5;   // an address we refuse to hand over
inline constexpr std::int32_t kShellNoAssociation = 31; // nothing registered could open it

inline bool shellSucceeded(std::int32_t result) { return result > 32; }

// Opens `file` with the program the system has registered for it. Only web (http, https) and
// mail (mailto) addresses are handed over (see shellRefusal); an empty operation is the default
// action. The owner is a window handle (0: none). Returns the shell's code; never shows
// anything of its own.
std::int32_t ShellExecuteA(std::int32_t owner, std::u16string_view operation, std::u16string_view file,
    std::u16string_view parameters, std::u16string_view directory, std::int32_t showCmd);

// 0 for an address of the kinds the links use, else the code the shell call answers without
// handing it over: anything else, a local file or program included, could start a program.
// A web address needs a host, a mail address a recipient.
std::int32_t shellRefusal(std::u16string_view address);

} // namespace trovik::platform
