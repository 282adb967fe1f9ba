// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopRequest.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace trovik {

namespace {

volatile std::sig_atomic_t requested = 0;

} // namespace

void requestStop(int signal) noexcept
{
    if (requested == 0)
        requested = signal;
}

int stopRequested() noexcept
{
    return requested;
}

void dieBySignal(int signal)
{
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Not reached for the signals a front end catches; the status a shell would show otherwise.
    ::_exit(128 + signal);
}

} // namespace trovik
