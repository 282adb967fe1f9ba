// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopRequest.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <unistd.h>

namespace trovik {

void catchStopSignals(void (*handler)(int))
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored at the start stays ignored, such as SIGHUP under nohup.
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // Without SA_RESTART, a blocking read() interrupted by the handler fails with EINTR
        // instead of resuming its wait.
        action.sa_flags = 0;
        ::sigaction(signal, &action, nullptr);
    }
}

namespace {

// Empty, yet installing it replaces the default action, which kills the process: a write past the
// limit fails with EFBIG instead.
void overTheLimit(int)
{
}

} // namespace

void catchFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = overTheLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGXFSZ, &action, nullptr);
}

void dieBySignal(int signal)
{
    // Death by a signal skips the flush that exit() does.
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // While blocked, the raised signal would only stay pending.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Not reached for the signals a front end catches; the status a shell would show otherwise.
    ::_exit(128 + signal);
}

} // namespace trovik
