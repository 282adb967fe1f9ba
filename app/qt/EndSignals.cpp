// SPDX-License-Identifier: GPL-3.0-or-later
#include "EndSignals.h"

#include <StopRequest.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

int wakeUp[2] = {-1, -1};

void caught(int signal)
{
    const int saved = errno;
    trovik::requestStop(signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeUp[1], &byte, 1);
    errno = saved;
}

} // namespace

void endOnSignals(QWidget& window)
{
    trovik::catchFileSizeSignal();
    // Without the pipe the signals keep their default action, which at least ends the program.
    if (wakeUp[0] < 0 && ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char drained[16];
        while (::read(wakeUp[0], drained, sizeof drained) > 0) {
        }
        window.close();
    });
    // Connected before anything else can connect to it: on Wayland the program ends as soon as
    // the event loop has stopped, before main() could die by the signal.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        if (const int signal = trovik::stopRequested()) {
            std::fflush(nullptr);
            trovik::dieBySignal(signal);
        }
    });
    trovik::catchStopSignals(caught);
}
