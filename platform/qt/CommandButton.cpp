// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandButton.h"

#include <QShortcutEvent>

namespace trovik::platform {

CommandButton::CommandButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setAutoDefault(false); // Enter has no window-wide meaning
}

bool CommandButton::event(QEvent* event)
{
    // Only an unambiguous key clicks; an ambiguous one is left to Qt, which moves the focus.
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        click();
        return true;
    }
    return QPushButton::event(event);
}

} // namespace trovik::platform
