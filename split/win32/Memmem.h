// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The C library's search for bytes in bytes, which glibc has and msvcrt lacks; the search's
// sources are built with this header included first on Windows.
extern "C" void* memmem(const void* haystack, std::size_t haystackLength, const void* needle, std::size_t needleLength);
