// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interrupt.h"

#include <StopRequest.h>

#include <csignal>

namespace trovik::cli {

void catchInterrupts()
{
    trovik::catchStopSignals(trovik::requestStop);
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
