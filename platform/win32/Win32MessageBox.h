// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace trovik::platform {

inline constexpr int kMsgExclamation = 0x30; // OK button and the warning icon

// Shows the system's modal message box over the owner window (0: none) with the program's name,
// "Trovik", as its title. Returns the button it was closed with (1: OK), or 0 when no box
// could be shown.
int MsgBox(std::u16string_view prompt, int style = kMsgExclamation, std::int32_t owner = 0);

} // namespace trovik::platform
