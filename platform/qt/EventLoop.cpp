// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace trovik::platform {

void yieldToEvents()
{
    // Posted events first (deferred paints and queued calls), then whatever the window
    // system has delivered; processEvents does both in one pass.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void endProgram()
{
    // Qt 6.4's Wayland connection can hang as it is torn down: its reading thread may stop
    // without cancelling the read the main thread prepared for it, and the thread of the frame
    // queue then waits for that read for ever while the main thread waits for the thread. The
    // window is gone and no file is open once the event loop has stopped, so on Wayland the
    // program ends right there, and the compositor drops the connection with the process.
    static bool armed = false;
    if (!armed && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        armed = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            std::fflush(nullptr);
            std::_Exit(0);
        });
    }
    QCoreApplication::exit(0);
}

} // namespace trovik::platform
