// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopRequest.h"

#include <atomic>

namespace trovik {

namespace {

// Lock-free, so a signal handler may set it; atomic, as on Windows a thread of its own does.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

void requestStop(int signal) noexcept
{
    int none = 0;
    requested.compare_exchange_strong(none, signal);
}

int stopRequested() noexcept
{
    return requested.load();
}

} // namespace trovik
