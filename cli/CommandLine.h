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
    bool list = false;    // every marker's offset instead of a split: runs hold the packages alone
    bool sha256 = false;  // the SHA-256 of each part written (or, with -n, that would be)
    bool json = false;    // one JSON object per package on standard output, and nothing else there
    // Without --no-xbi every package is to give an XBI file; one whose name gives none runs with
    // its XBI switch off and writing nothing, only to tell why it cannot be split.
    bool xbiWanted = true;
    std::string problem; // for UsageError: what is wrong, one line without the program's name
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;
extern const char* const kHelp;
// Why a package's name gives no XBI path.
std::string noXbiPathBeside();
// The line behind every usage error.
std::string tryHelp();

} // namespace trovik::cli
