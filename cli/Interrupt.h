// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik::cli {

// Catches SIGINT, SIGTERM and SIGHUP so that a run can stop at its next step and remove what it
// wrote instead of dying with a temporary left behind. A signal that was ignored when the program
// started (nohup, a shell's background job) stays ignored.
void catchInterrupts();

// The signal that asked the program to stop, or 0.
int interruptingSignal();

// "interrupted by SIGINT" and the like.
const char* interruptionText(int signal);

} // namespace trovik::cli
