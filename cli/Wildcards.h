// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace trovik::cli {

// The names an operand stands for. On Windows the program expands "*" and "?" in an operand's
// last component itself, as cmd leaves them to it: the names the folder holds that match, in the
// order the folder lists them, letter case aside; an operand that matches nothing stays as it
// was typed. Elsewhere the shell has expanded them already, and the operand is its one name.
std::vector<std::string> namesOf(const std::string& operand);

} // namespace trovik::cli
