// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wildcards.h"

namespace trovik::cli {

std::vector<std::string> namesOf(const std::string& operand)
{
    return {operand};
}

} // namespace trovik::cli
