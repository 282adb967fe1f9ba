// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogFont.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace trovik::platform {

QFont dialogFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    return font;
}

void useDialogFont(QWidget& window)
{
    QApplication::setFont(dialogFont());
    // Every property counts as set, so no part of a later application or class font (a
    // theme's weight or style, say) shows through in the window.
    QFont own = dialogFont();
    own.setResolveMask(QFont::AllPropertiesResolved);
    window.setFont(own);
    // Windows that exist already learn of the application font from a posted event; deliver
    // it now, so that whatever is measured next is measured in the new font.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

} // namespace trovik::platform
