#include "DialogFont.h"

#include <QApplication>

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
}

} // namespace trovik::platform
