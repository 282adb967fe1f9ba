// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace trovik::platform {

// The dialog font the window is laid out for: 8 points of a sans face with the metrics of
// the classic dialog font, so every caption fits the fixed control sizes.
QFont dialogFont();

// Makes the dialog font the application's default, which every control without a font of
// its own then uses.
void useDialogFont();

} // namespace trovik::platform
