// SPDX-License-Identifier: GPL-3.0-or-later
#include "YieldPacer.h"

#include "EventLoop.h"

namespace trovik::platform {

YieldPacer::YieldPacer(std::chrono::microseconds interval)
    : intervalNs_(std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count())
{
}

void YieldPacer::step()
{
    if (sinceYield_.isValid() && sinceYield_.nsecsElapsed() < intervalNs_)
        return;
    yieldToEvents();
    ++yields_;
    // Counted from the end of the yield, so a long nested handler is not followed by another
    // yield at once.
    sinceYield_.start();
}

} // namespace trovik::platform
