// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"

#include <string>

namespace trovik::cli {

// The failure of one package's run as one line on standard error, "trovik-split: NAME: REASON",
// NAME being the file the failure is about (the package or an output), named once, and each
// other name in the reason quoted from its own field.
void reportFailure(const RunRequest& request, const Error& error);

// The file a run's failure is about (an output, or else the package) and the reason as
// reportFailure words it, for a front end that shows them apart (--json).
std::string failureFile(const RunRequest& request, const Error& error);
std::string failureReason(const Error& error);

// One line about a file that is no run's failure: "trovik-split: NAME: TEXT".
void reportProblem(const std::string& name, const std::string& text);

// Something a successful run did that the user may not expect, as
// "trovik-split: NAME: warning: REASON", NAME being the output it is about.
void reportWarning(const RunRequest& request, const Error& warning);

// The verbose line of a package split (or, for a dry run, found to be splittable):
// "a.exe: marker at 10000; wrote XBI a.xbi (20031 bytes); wrote SWUP up.exe (10000 bytes)", with
// "would write" for a dry run and nothing after the offset when no output is switched on.
std::string summaryLine(const RunRequest& request, const RunOutcome& outcome);

// The SHA-256 of each part the run wrote (XBI first), one line each as sha256sum prints them, so
// that "sha256sum -c" checks the files: "HASH  NAME", and where the name holds a backslash, a line
// feed or a carriage return, "\HASH  NAME" with those written as \\, \n and \r.
std::string sha256Lines(const RunRequest& request, const RunOutcome& outcome);

// Writes text to standard output at once. The first write that fails is told on standard error;
// from then on nothing more is written and standardOutputFailed() is true.
bool writeStandardOutput(const std::string& text);
bool standardOutputFailed();

} // namespace trovik::cli
