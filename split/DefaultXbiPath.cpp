// SPDX-License-Identifier: GPL-3.0-or-later
#include "DefaultXbiPath.h"

#include <cstddef>

namespace trovik {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes of the character that ends just before text[end], for a text read from its start. Only
// well-formed UTF-8 counts as one character (no overlong forms, no surrogates, nothing above
// U+10FFFF); every other byte stands alone, as it would for a decoder reading forwards.
std::size_t lengthOfCharacterBefore(const std::string& text, std::size_t end)
{
    for (std::size_t length = 2; length <= 4 && length <= end; ++length) {
        const auto lead = static_cast<unsigned char>(text[end - length]);
        if (isContinuation(lead))
            continue;
        const auto second = static_cast<unsigned char>(text[end - length + 1]);
        bool valid = false;
        switch (length) {
        case 2:
            valid = lead >= 0xC2 && lead <= 0xDF;
            break;
        case 3:
            valid = (lead == 0xE0 && second >= 0xA0) || (lead >= 0xE1 && lead <= 0xEC) || (lead == 0xED && second < 0xA0)
                 || (lead >= 0xEE && lead <= 0xEF);
            break;
        case 4:
            valid = (lead == 0xF0 && second >= 0x90) || (lead >= 0xF1 && lead <= 0xF3) || (lead == 0xF4 && second < 0x90);
            break;
        }
        for (std::size_t i = end - length + 1; valid && i < end; ++i)
            valid = isContinuation(static_cast<unsigned char>(text[i]));
        return valid ? length : 1;
    }
    return 1;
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
    std::size_t end = packagePath.size();
    int dropped = 0;
    bool droppedSeparator = false;
    for (; dropped < kDropped && end > 0; ++dropped) {
        end -= lengthOfCharacterBefore(packagePath, end);
        droppedSeparator = droppedSeparator || isSeparator(packagePath[end]);
    }
    return DerivedXbiPath{packagePath.substr(0, end) + "xbi", dropped == kDropped && !droppedSeparator};
}

} // namespace trovik
