// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"

#include <string>
#include <vector>

namespace trovik::cli {

// What the command line asks for, before anything is opened.
struct CommandLine {
    enum class Action { Split, Help, Version, UsageError };
    Action action = Action::Split;
    std::vector<RunRequest> runs; // for Split: one per PACKAGE, in the order given
    bool verbose = false; // a line on standard output for each package split
    std::string problem; // for UsageError: what is wrong, one line without the program's name
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;
extern const char* const kHelp;
// The line behind every usage error.
extern const char* const kTryHelp;

} // namespace trovik::cli
