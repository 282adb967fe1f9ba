// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik::platform {

// Lets every pending window event run, painting included, then returns to the caller.
// Handlers of controls that are still enabled may run nested inside it.
void yieldToEvents();

// Ends the program with exit status 0 as soon as control is back in the main event loop;
// a handler that called it returns first, so no work is cut off in the middle.
void endProgram();

} // namespace trovik::platform
