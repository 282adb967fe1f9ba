// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik {

// A stop that a signal asked for, for the whole program. A front end's signal handler records
// it; from then on the file layer gives up a read, write or sync that a signal interrupted
// instead of waiting again (on a stalled pipe, say), and a run ends as stopped at its next step.
void requestStop(int signal) noexcept; // safe to call from a signal handler
// The signal that asked for the stop, or 0.
int stopRequested() noexcept;

// Ends the program by signal with its default action, after the caller has cleaned up, so that
// whoever started it learns of the signal (a shell stops its loop and reports 128 + signal).
[[noreturn]] void dieBySignal(int signal);

} // namespace trovik
