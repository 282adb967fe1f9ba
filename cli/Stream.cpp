// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stream.h"

#include <cstdarg>

namespace trovik::cli {

// Formats in two passes, the first only measuring, so that the string gets its exact size; a
// failed or empty result gives an empty string.
std::string formatted(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    // The measuring pass uses up its list.
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

} // namespace trovik::cli
