// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Ending the program, which Quit, Alt+Q and the close box do at any moment, also in the middle
// of a run. The whole sequence:
//  1. end() raises the flag, hides the window and disables it, so that input still queued
//     behind Quit (in this pass of the event loop or in a run's yield) reaches no handler,
//     and asks the event loop to end once control is back in it.
//  2. A run asks ending() after the yield of each step and stops at the first step that
//     sees it; its files are closed as it returns.
//  3. The run's handler then shows no message, since nobody is left to read it, and gives no
//     focus back; it re-enables its controls as at every other exit.
//  4. Back in the main event loop, the program ends with exit status 0.
class ProgramEnd {
public:
    void end(QWidget& window);
    bool ending() const { return ending_; }

private:
    bool ending_ = false;
};
