// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <functional>
#include <string>

namespace trovik {

// The words of an Error, for the front ends, which make their sentences of them. The run itself
// never calls these: it hands the Error up as it is.

// How a front end writes a name within a reason ("\"/x\"" for the window, shell quoting on the
// command line).
using NameInText = std::function<std::string(const std::string& name)>;

// The operation as the start of a sentence about a file: "cannot open"; "replaced" for a warning.
std::string operationText(Operation operation);

// For a sentence that names the file before its reason (the command line's): the step that
// failed where the reason is not the named file's own but that of the new file written beside it
// or of its folder ("cannot create the new file beside it"); empty for every other step.
std::string stepBeforeReason(Operation operation);

// The reason, without the file it is about: the system's text for a system code, in the user's
// language (strerror on POSIX, FormatMessageW on Windows, without its final full stop), or our
// own sentence for one of our codes, each second name written by quote.
std::string reasonText(const Error& error, const NameInText& quote);

// What a warning tells, without the output it is about (which the front end names first): the
// reason, or for a failed removal of the older file, that file, the system's reason and that the
// next run removes it.
std::string warningText(const Error& warning, const NameInText& quote);

// The system's text for one of its codes, as reasonText gives it.
std::string systemText(int number);

// "XBI" or "SWUP".
const char* outputName(OutputRole role);

// The other output of the two.
OutputRole otherOutput(OutputRole role);

} // namespace trovik
