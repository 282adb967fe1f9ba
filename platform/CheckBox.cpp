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
    default:
        setCheckState(Qt::PartiallyChecked);
        setTristate(false); // a click from greyed still toggles between 0 and 1
        break;
    }
}

} // namespace trovik::platform
