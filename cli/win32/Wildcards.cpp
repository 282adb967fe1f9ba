// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wildcards.h"

#include <UniqueHandle.h>
#include <WideName.h>

#include <windows.h>

namespace trovik::cli {

std::vector<std::string> namesOf(const std::string& operand)
{
    // The folder part as it was typed, so that each name found reads as the operand did.
    const std::size_t cut = operand.find_last_of("/\\:");
    const std::string folder = cut == std::string::npos ? std::string() : operand.substr(0, cut + 1);
    std::wstring pattern;
    if (operand.find_first_of("*?", folder.size()) == std::string::npos || !win32::toWide(operand, pattern))
        return {operand};
    WIN32_FIND_DATAW found{};
    const win32::UniqueFindHandle search(::FindFirstFileW(pattern.c_str(), &found));
    if (!search.isOpen())
        return {operand};
    std::vector<std::string> names;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..")
            names.push_back(folder + win32::toUtf8(name));
    } while (::FindNextFileW(search.get(), &found));
    if (names.empty())
        return {operand};
    return names;
}

} // namespace trovik::cli
