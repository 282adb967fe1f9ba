// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckBox.h"

namespace trovik::platform {

CheckBox::CheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
}

int CheckBox::value() const
{
    switch (checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

void CheckBox::setValue(int value)
{
    switch (value) {
    case 0: setCheckState(Qt::Unchecked); break;
    case 1: setCheckState(Qt::Checked); break;
    default: setCheckState(Qt::PartiallyChecked); break;
    }
}

void CheckBox::nextCheckState()
{
    // Two states for the user, also from greyed: a click gives 1 unless the box held 1.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    setTristate(false);
}

bool CheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

} // namespace trovik::platform
