// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramEnd.h"

#include <EventLoop.h>

#include <QWidget>

void ProgramEnd::end(QWidget& window)
{
    ending_ = true;
    window.hide();
    window.setEnabled(false);
    trovik::platform::endProgram();
}
