// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace trovik::platform {

// Show states and result codes by the shell's convention: a result above 32 is success.
inline constexpr std::int32_t kSwShowNormal = 1;
inline constexpr std::int32_t kShellFileNotFound = 2; // empty or malformed address
inline constexpr std::int32_t kShellAccessDenied = 5; // an address we refuse to hand over

// Opens `file` with the program the system has registered for it, through the shell. Only web
// (http, https) and mail (mailto) addresses are handed over; anything else, a local file or
// program included, is refused without a call. An empty operation is the default action. The
// owner is a window handle (0: none). Returns the shell's code; never shows anything of its own.
std::int32_t ShellExecuteA(std::int32_t owner, std::u16string_view operation, std::u16string_view file,
                           std::u16string_view parameters, std::u16string_view directory,
                           std::int32_t showCmd);

} // namespace trovik::platform
