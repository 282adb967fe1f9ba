// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunSteps.h"

#include <utility>

namespace trovik::rules {

RunRequest runRequestFor(int xbiSwitch, int swupSwitch, std::string packagePath, std::string xbiPath,
    std::string swupPath)
{
    RunRequest request;
    request.xbiSwitch = xbiSwitch;
    request.swupSwitch = swupSwitch;
    request.packagePath = std::move(packagePath);
    request.xbiPath = std::move(xbiPath);
    request.swupPath = std::move(swupPath);
    request.keepPartOnStop = true;
    request.stepLength = kWindowStepLength;
    return request;
}

void RunPace::showBlocks(std::int64_t blocks)
{
    if (blocks <= shown_)
        return;
    host_.SwapPic(blocks - shown_);
    shown_ = blocks;
}

bool RunPace::step(const RunProgress& progress)
{
    const Clock::time_point now = now_();
    const Clock::duration lastStep = lastReturn_ ? now - *lastReturn_ : Clock::duration{};
    if (lastTurn_ && now - *lastTurn_ + lastStep < kTurnInterval) {
        lastReturn_ = now;
        return true;
    }
    lastTurn_ = now;
    // The picture first, so that the repaint in this turn shows the frame of this moment.
    showBlocks(progress.blocks);
    host_.yieldToEvents();
    ++turns_;
    if (host_.ending())
        return false;
    lastReturn_ = now_();
    return true;
}

void RunPace::finish(const RunOutcome& outcome)
{
    if (!host_.ending())
        showBlocks(outcome.blocks);
}

RunOutcome runFromWindow(const RunRequest& request, RunHost& host, RunPace::Clock::time_point (*now)())
{
    RunPace pace(host, now);
    const RunOutcome outcome =
        extractionRunWithProgress(request, [&pace](const RunProgress& progress) { return pace.step(progress); });
    pace.finish(outcome);
    return outcome;
}

} // namespace trovik::rules
