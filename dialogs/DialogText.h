// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovik::dialogs {

// The wrapper's texts are UTF-16 (see cCommonDialog.h); these meet the 8-bit rest at its edges.

// UTF-8 of the text; an unpaired surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string utf8Of(std::u16string_view text);

// The number in decimal digits.
std::u16string decimalText(std::int64_t number);

} // namespace trovik::dialogs
