// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureBox.h"

#include "AccessibleControls.h"
#include "SystemColor.h"

#include <QAccessible>
#include <QPainter>

namespace trovik::platform {

PictureBox::PictureBox(QWidget* parent)
    : QWidget(parent)
{
    installAccessibleControls();
    setBackColor(*this, kColorButtonFace);
    setFocusPolicy(Qt::NoFocus);
}

void PictureBox::setPicture(const QPixmap& picture)
{
    picture_ = picture;
    if (autoSize_)
        resize(picture_.deviceIndependentSize().toSize());
    update();
}

void PictureBox::setAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    if (autoSize_ && !picture_.isNull())
        resize(picture_.deviceIndependentSize().toSize());
}

void PictureBox::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    QAccessible::State changed;
    changed.busy = true;
    changed.animated = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    // The background is filled by the widget itself; transparent pixels let it show through.
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

} // namespace trovik::platform
