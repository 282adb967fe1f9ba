// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

namespace trovik::cli {

// Sets standard output and standard error up for writeText, once, before anything is written.
void prepareStandardStreams();

// Writes text, UTF-8 with "\n" line ends, to stream as this system's terminals, pipes and files
// take it. Returns false when the system refuses it (errno tells why).
bool writeText(std::FILE* stream, const std::string& text);

// True when stream is a terminal on which "\r" and "ESC [ K" redraw the line.
bool redrawsLines(std::FILE* stream);

// printf's formatting, into a string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace trovik::cli
