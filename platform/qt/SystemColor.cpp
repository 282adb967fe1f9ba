// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemColor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

namespace trovik::platform {

namespace {

const char* const kBackColorProperty = "trovikBackColor";

// The palette role that plays each system colour the program uses; Qt's palette has no
// border colours, and the classic inactive border has the button face's grey.
QPalette::ColorRole roleForSystemColor(quint32 index)
{
    switch (index) {
    case 5: return QPalette::Base;
    case 11: return QPalette::Button;
    case 15: return QPalette::Button;
    default: return QPalette::Window;
    }
}

bool drawsOnBase(const QWidget& widget)
{
    return qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractScrollArea*>(&widget);
}

} // namespace

QColor colorFromValue(quint32 value)
{
    if (value & 0x80000000u)
        return QApplication::palette().color(QPalette::Active, roleForSystemColor(value & 0xFFu));
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void setBackColor(QWidget& widget, quint32 value)
{
    const QPalette::ColorRole role = drawsOnBase(widget) ? QPalette::Base : QPalette::Window;
    const QColor color = colorFromValue(value);
    QPalette palette = widget.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
    widget.setPalette(palette);
    if (role == QPalette::Window && !widget.isWindow())
        widget.setAutoFillBackground(true);
    widget.setProperty(kBackColorProperty, value);
}

quint32 backColor(const QWidget& widget)
{
    return widget.property(kBackColorProperty).value<quint32>();
}

} // namespace trovik::platform
