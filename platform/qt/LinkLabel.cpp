// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkLabel.h"

#include "AccessibleControls.h"

#include <QMouseEvent>

namespace trovik::platform {

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    installAccessibleControls();
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Like a button: pressed and released on the label with the left button.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace trovik::platform
