// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "RunMessages.h"

#include <ExtractionRun.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace trovik::rules {

// What a run started from the window asks of the window between its steps.
class RunHost {
public:
    virtual void yieldToEvents() = 0; // let pending window events run
    virtual bool ending() const = 0;  // the program is ending, which stops the run
    // Advances the busy animation by `steps` frames at once, as that many calls of SwapPic in a
    // row would leave it.
    virtual void SwapPic(std::int64_t steps) = 0;

protected:
    ~RunHost() = default;
};

// Bytes each step of a window's run moves: enough that a step costs next to nothing beside its
// bytes (the command line's pace), few enough that one takes far less than a frame.
inline constexpr std::size_t kWindowStepLength = std::size_t(1) << 20;

// The run the window's controls ask for (paths in the file-name encoding, UTF-8). Quit in the
// middle keeps what was written in "<output>.part".
RunRequest runRequestFor(int xbiSwitch, int swupSwitch, std::string packagePath, std::string xbiPath,
    std::string swupPath);

// The window's turns through a run, at the display's pace: the first step and, after it, the
// step after which one more would take the window past kTurnInterval since the last turn began (the
// next step taken to last as long as the one just made) bring the busy picture to the frame the
// run's block count gives and let pending events run; the steps between do nothing. So the
// picture moves exactly as one frame per block would move it, painted once a frame, the window
// answers within a frame, and a Quit takes effect right after the turn it came in.
class RunPace {
public:
    using Clock = std::chrono::steady_clock;
    // Somewhat less than a frame of a 60 Hz display: a turn's own work and a step longer than the
    // one before still leave the window answering within the frame.
    static constexpr std::chrono::milliseconds kTurnInterval{12};

    explicit RunPace(RunHost& host, Clock::time_point (*now)() = &Clock::now) : host_(host), now_(now) {}

    // One step of the run; false once the program is ending, which stops the run.
    bool step(const RunProgress& progress);
    // After the run: the picture shows the frame of every block the run counted, unless the
    // program is ending.
    void finish(const RunOutcome& outcome);

    int turns() const { return turns_; }

private:
    void showBlocks(std::int64_t blocks);

    RunHost& host_;
    Clock::time_point (*now_)();
    std::optional<Clock::time_point> lastTurn_;   // when the last turn began
    std::optional<Clock::time_point> lastReturn_; // when the last step handed back to the run
    std::int64_t shown_ = 0; // blocks the picture has moved by in this run
    int turns_ = 0;
};

// The whole run, stepping through the window at its pace.
RunOutcome runFromWindow(const RunRequest& request, RunHost& host,
    RunPace::Clock::time_point (*now)() = &RunPace::Clock::now);

} // namespace trovik::rules
