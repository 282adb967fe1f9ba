// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayCheck.h"
#include "frmMain.h"

#include <QApplication>

#include <trovik/Version.h>

int main(int argc, char** argv)
{
    trovik::DisplayCheck displayCheck(argc, argv);
    QApplication app(argc, argv);
    displayCheck.reached();
    QApplication::setApplicationName(QString::fromUtf8(trovik::kProductName));
    QApplication::setApplicationVersion(QString::fromUtf8(trovik::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("trovik")); // ties the window to trovik.desktop
    frmMain window;
    window.show();
    return app.exec();
}
