// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayCheck.h"
#include "EndSignals.h"
#include "frmMain.h"

#include <StopRequest.h>

#include <QApplication>

#include <trovik/Version.h>

int main(int argc, char** argv)
{
    trovik::DisplayCheck displayCheck(argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        displayCheck.reached();
        QApplication::setApplicationName(QString::fromUtf8(trovik::kProductName));
        QApplication::setApplicationVersion(QString::fromUtf8(trovik::kVersion));
        QApplication::setDesktopFileName(QStringLiteral("trovik")); // ties the window to trovik.desktop
        frmMain window;
        endOnSignals(window);
        window.show();
        status = app.exec();
    }
    // Ended by a signal, with the window closed and the run's files dealt with: whoever sent it
    // learns that it worked.
    if (const int signal = trovik::stopRequested())
        trovik::dieBySignal(signal);
    return status;
}
