// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RunMessages.h"

#include <ExtractionRun.h>

#include <string>

namespace trovik::rules {

// What a run started from the window asks of the window between its steps.
class RunHost {
public:
    virtual void yieldToEvents() = 0; // let pending window events run
    virtual bool ending() const = 0;  // the program is ending, which stops the run
    virtual void SwapPic() = 0;       // advance the busy animation by one frame

protected:
    ~RunHost() = default;
};

// The run the window's controls ask for (paths in the file-name encoding, UTF-8). Quit in the
// middle keeps what was written in "<output>.part".
RunRequest runRequestFor(int xbiSwitch, int swupSwitch, std::string packagePath, std::string xbiPath,
    std::string swupPath);

// One step of a run: let pending events run, then advance the animation, unless the step is
// one of the sync, which moves no block. False once the program is ending, which stops the run.
bool runStep(RunHost& host, const RunProgress& progress);

// The whole run, stepping through the window.
RunOutcome runFromWindow(const RunRequest& request, RunHost& host);

} // namespace trovik::rules
