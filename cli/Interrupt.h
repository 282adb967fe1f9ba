// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik::cli {

// Catches SIGINT, SIGTERM and SIGHUP so that a run can stop at its next step, or where the signal
// cut a read or a write short, and remove what it wrote instead of dying with a temporary left
// behind. A signal that was ignored when the program
// started (nohup, a shell's background job) stays ignored. A write beyond the file-size limit
// fails as any write does (SIGXFSZ does not end the program).
void catchInterrupts();

// The signal that asked the program to stop, or 0.
int interruptingSignal();

// Ends the program by that signal, once the run has cleaned up: the caller sees death by the
// signal (status 128 + signal in a shell), and a shell's loop stops as it does for cp.
[[noreturn]] void endByInterruption(int signal);

// "interrupted by SIGINT" and the like.
const char* interruptionText(int signal);

} // namespace trovik::cli
