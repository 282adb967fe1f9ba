// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <string>

namespace trovik::win32 {

// The system's sentence for a Win32 error code, in the user's language, without its line end
// and final full stop, so that it reads like the reason after a file name.
std::string systemMessage(unsigned long code);

// A failure of an operation on one file: the Win32 code as the number, the system's sentence as
// the reason.
Error systemFileError(unsigned long code, const char* source, const std::string& action, const std::string& path);

} // namespace trovik::win32
