// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace trovik::dialogs {

// The wrapper's texts are UTF-16 (see cCommonDialog.h); Text.h converts them for the 8-bit rest.

// The number in decimal digits.
std::u16string decimalText(std::int64_t number);

} // namespace trovik::dialogs
