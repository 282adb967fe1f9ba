// SPDX-License-Identifier: GPL-3.0-or-later
#include "Stream.h"

#include <unistd.h>

namespace trovik::cli {

// Writes text to a C stream and counts a terminal as able to redraw lines; streams need no
// preparation.
void prepareStandardStreams()
{
}

bool writeText(std::FILE* stream, const std::string& text)
{
    return std::fputs(text.c_str(), stream) >= 0;
}

bool redrawsLines(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace trovik::cli
