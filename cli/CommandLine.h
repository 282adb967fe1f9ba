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
    RunRequest request; // for Split
    std::string problem; // for UsageError: what is wrong, in a sentence
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The XBI path the window's package chooser proposes: the package path without its last three
// characters (UTF-8 characters, not bytes), followed by "xbi". The path must have three.
std::string defaultXbiPath(const std::string& packagePath);

extern const char* const kUsage;
extern const char* const kHelp;

} // namespace trovik::cli
