// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

class QWidget;

namespace trovik::platform {

// The dialog font the window is laid out for: 8 points of a sans face with the metrics of
// the classic dialog font, so every caption fits the fixed control sizes.
QFont dialogFont();

// Makes the dialog font the application's default, for message boxes and dialogs, and the
// window's own, which every control in it without a font of its own then uses. The window
// keeps it whatever font a platform theme or the desktop later gives the application, since
// its fixed layout fits this font only.
void useDialogFont(QWidget& window);

} // namespace trovik::platform
