// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interrupt.h"

#include <StopRequest.h>

#include <csignal>
#include <initializer_list>

namespace trovik::cli {

namespace {

void record(int signal)
{
    trovik::requestStop(signal);
}

} // namespace

void catchInterrupts()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = record;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or write that waits returns, so the run reaches its next step.
        action.sa_flags = 0;
        ::sigaction(signal, &action, nullptr);
    }
}

int interruptingSignal()
{
    return trovik::stopRequested();
}

void endByInterruption(int signal)
{
    trovik::dieBySignal(signal);
}

const char* interruptionText(int signal)
{
    switch (signal) {
    case SIGINT: return "interrupted by SIGINT";
    case SIGTERM: return "interrupted by SIGTERM";
    case SIGHUP: return "interrupted by SIGHUP";
    default: return "interrupted";
    }
}

} // namespace trovik::cli
