// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogFont.h"

#include <QApplication>
#include <QEvent>

namespace trovik::platform {

QFont dialogFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    return font;
}

void useDialogFont()
{
    QApplication::setFont(dialogFont());
    // Windows that exist already learn of it from a posted event; deliver it now, so that
    // whatever is measured next is measured in the new font.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

} // namespace trovik::platform
