// SPDX-License-Identifier: GPL-3.0-or-later
#include "StopRequest.h"

#include <csignal>
#include <cstdio>

#include <windows.h>

namespace trovik {

namespace {

void (*stopHandler)(int) = nullptr;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        stopHandler(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        stopHandler(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends as soon as this returns: it waits instead, while the run cleans up and
        // ends the process itself (the system allows a few seconds for it).
        stopHandler(SIGTERM);
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void catchStopSignals(void (*handler)(int))
{
    // A program started with Ctrl+C ignored (start /b, a service) keeps ignoring it; Ctrl+Break
    // and closing the console still stop it, as they would stop it without this handler.
    stopHandler = handler;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void dieBySignal(int signal)
{
    (void)signal;
    std::fflush(nullptr);
    // What the system's own handler does on each of these events, so that cmd stops a batch file.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

void catchFileSizeSignal()
{
    // Windows has no file-size limit that stops a program: a write beyond one simply fails.
}

} // namespace trovik
