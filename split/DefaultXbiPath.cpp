// SPDX-License-Identifier: GPL-3.0-or-later
#include "DefaultXbiPath.h"

#include "Text.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace trovik {

namespace {

// Where the characters of the text start, for a text read from its start: a byte that starts no
// well-formed UTF-8 character stands alone, as it would for a decoder reading forwards.
std::vector<std::size_t> characterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += std::max<std::size_t>(utf8CharacterLength(text, at), 1))
        starts.push_back(at);
    return starts;
}

// A character that ends a folder's name in a path on this system.
bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':'; // "C:update.exe" is a name in drive C's current folder
#else
    return c == '/';
#endif
}

} // namespace

DerivedXbiPath defaultXbiPath(const std::string& packagePath)
{
    constexpr int kDropped = 3;
    std::vector<std::size_t> starts = characterStarts(packagePath);
    std::size_t end = packagePath.size();
    int dropped = 0;
    bool droppedSeparator = false;
    for (; dropped < kDropped && !starts.empty(); ++dropped) {
        end = starts.back();
        starts.pop_back();
        droppedSeparator = droppedSeparator || isSeparator(packagePath[end]);
    }
    return DerivedXbiPath{packagePath.substr(0, end) + "xbi", dropped == kDropped && !droppedSeparator};
}

} // namespace trovik
