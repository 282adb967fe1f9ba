// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextBox.h"

#include "FileDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>

namespace trovik::platform {

TextBox::TextBox(QWidget* parent)
    : QLineEdit(parent)
{
}

void TextBox::keyPressEvent(QKeyEvent* event)
{
    // Alt with Control is left alone: some systems type with it (AltGr).
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !event->text().isEmpty()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TextBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (carriesUrls(*event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TextBox::dragMoveEvent(QDragMoveEvent* event)
{
    if (carriesUrls(*event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void TextBox::dropEvent(QDropEvent* event)
{
    if (carriesUrls(*event->mimeData())) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

} // namespace trovik::platform
