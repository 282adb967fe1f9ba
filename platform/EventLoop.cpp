// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace trovik::platform {

void yieldToEvents()
{
    // Posted events first (deferred paints and queued calls), then whatever the window
    // system has delivered; processEvents does both in one pass.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void endProgram()
{
    QCoreApplication::exit(0);
}

} // namespace trovik::platform
