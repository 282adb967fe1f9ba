// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// SIGTERM, SIGHUP and SIGINT (a logout, kill, Ctrl-C in the terminal that started the program)
// end the program as the close box does, also in the middle of a run: the run stops at its next
// step, or at once where the signal cut a read or a write short, and keeps what it wrote as Quit
// does. The handler only marks the stop and writes to a pipe that the event loop watches. A
// signal ignored when the program started (nohup) stays ignored. Once the event loop has ended,
// main() ends the program by that signal (trovik::dieBySignal). SIGXFSZ ends nothing: a write
// beyond the file-size limit fails, and the run reports it as any failed write.
void endOnSignals(QWidget& window);
