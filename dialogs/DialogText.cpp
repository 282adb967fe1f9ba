// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogText.h"

namespace trovik::dialogs {

std::u16string decimalText(std::int64_t number)
{
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace trovik::dialogs
