// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovik::platform::win32 {

// Our UTF-16 texts and the system's wide characters are the same code units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The text with a NUL after it, for a call that takes a NUL-ended string.
inline std::wstring systemText(std::u16string_view text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

// Window handles are 32 bits wide on every Windows, also in 64-bit programs, so that 32-bit and
// 64-bit programs can name each other's windows; the record and the callers hold them as such.
template <typename Handle>
Handle systemHandle(std::int32_t handle)
{
    return reinterpret_cast<Handle>(static_cast<std::intptr_t>(handle));
}

template <typename Handle>
std::int32_t handleNumber(Handle handle)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(handle));
}

} // namespace trovik::platform::win32
