// SPDX-License-Identifier: GPL-3.0-or-later
#include "Interrupt.h"

#include <StopRequest.h>

#include <csignal>

namespace trovik::cli {

void catchInterrupts()
{
    trovik::catchStopSignals(trovik::requestStop);
    trovik::catchFileSizeSignal();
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
#ifdef _WIN32
    // The console events, by the names a Windows user knows them.
    case SIGINT: return "interrupted by Ctrl+C";
    case SIGBREAK: return "interrupted by Ctrl+Break";
    case SIGTERM: return "interrupted: the console was closed";
#else
    case SIGINT: return "interrupted by SIGINT";
    case SIGTERM: return "interrupted by SIGTERM";
    case SIGHUP: return "interrupted by SIGHUP";
#endif
    // Also reached with 0, which interruptingSignal() gives when nothing was caught.
    default: return "interrupted";
    }
}

} // namespace trovik::cli
