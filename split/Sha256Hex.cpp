// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sha256.h"

namespace trovik {

std::string hexOf(const Sha256Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

} // namespace trovik
