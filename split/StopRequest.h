// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik {

// A stop that a signal asked for, for the whole program. A front end's signal handler records
// it; from then on the file layer gives up a read, write or sync that a signal interrupted
// instead of waiting again (on a stalled pipe, say), and a run ends as stopped at its next step.
void requestStop(int signal) noexcept; // safe to call from a signal handler
// The signal that asked for the stop, or 0.
int stopRequested() noexcept;

// Has handler catch SIGINT, SIGTERM and SIGHUP, without SA_RESTART, so that a read or a write
// that waits returns and a run can stop. A signal that was ignored when the program started
// (nohup, a shell's background job) stays ignored. The handler is to call requestStop.
void catchStopSignals(void (*handler)(int));

// Catches SIGXFSZ, doing nothing, so that a write beyond the file-size limit (ulimit -f) fails
// with EFBIG and the run reports it and cleans up, instead of the signal ending the program with
// the temporaries left behind. Caught rather than ignored, so that a program started from here
// begins with the signal's default action. Nothing on systems without the signal.
void catchFileSizeSignal();

// Ends the program by signal with its default action, after the caller has cleaned up, so that
// whoever started it learns of the signal (a shell stops its loop and reports 128 + signal).
[[noreturn]] void dieBySignal(int signal);

} // namespace trovik
