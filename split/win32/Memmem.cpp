// SPDX-License-Identifier: GPL-3.0-or-later
#include "Memmem.h"

#include <algorithm>
#include <functional>

// Finds the first occurrence of the needle by Boyer-Moore-Horspool, whose table of skips is built
// anew on each call.
extern "C" void* memmem(const void* haystack, std::size_t haystackLength, const void* needle, std::size_t needleLength)
{
    const auto* begin = static_cast<const unsigned char*>(haystack);
    const auto* end = begin + haystackLength;
    const auto* sought = static_cast<const unsigned char*>(needle);
    if (needleLength == 0)
        return const_cast<unsigned char*>(begin);
    const auto* found =
        std::search(begin, end, std::boyer_moore_horspool_searcher(sought, sought + needleLength));
    // The search gives end when nothing matches, also when the needle is longer than the haystack.
    return found == end ? nullptr : const_cast<unsigned char*>(found);
}
