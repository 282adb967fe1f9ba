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
    return request;
}

bool runStep(RunHost& host, const RunProgress& progress)
{
    host.yieldToEvents();
    if (host.ending())
        return false;
    if (progress.phase != RunPhase::Sync)
        host.SwapPic();
    return true;
}

RunOutcome runFromWindow(const RunRequest& request, RunHost& host)
{
    return extractionRunWithProgress(request, [&host](const RunProgress& progress) { return runStep(host, progress); });
}

} // namespace trovik::rules
