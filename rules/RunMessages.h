// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Error.h>
#include <ExtractionRun.h>

#include <string>
#include <string_view>

namespace trovik::rules {

// The window's sentences about failures (UTF-8), made from the words of ErrorText.h. The window
// names every file in double quotes, as it was given.
inline constexpr std::string_view kErrorPrefix = "Error: ";
// A package without the marker: a fixed sentence that names no file.
inline constexpr const char* kNotAPackageMessage = "Error: This is not a Siemens Flash Package.";

// "Error: cannot open "/x": No such file or directory", and the like for each of our own codes.
std::string errorMessage(const Error& error);

// A warning of a run as one line for standard error, "trovik: "/x": warning: REASON" (with its
// line end): an older file put back, one that could not be removed, an owner that could not be
// kept. The window shows no box for them: a successful run ends silently, and a failing one has
// its own box.
std::string warningLine(const Error& warning);

// The text to show when the run has ended, or nothing: a program that is ending shows no box.
std::string outcomeMessage(const RunOutcome& outcome, bool ending);

} // namespace trovik::rules
