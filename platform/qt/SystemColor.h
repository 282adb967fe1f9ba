// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QtGlobal>

class QWidget;

namespace trovik::platform {

// Colour values in the window system's convention: with the top bit set the low byte names a
// system colour, otherwise the value is 0x00BBGGRR.
inline constexpr quint32 kColorWindow = 0x80000005;         // window background
inline constexpr quint32 kColorInactiveBorder = 0x8000000B; // inactive window border
inline constexpr quint32 kColorButtonFace = 0x8000000F;     // button face

// The colour a value stands for, system colours taken from the application's palette.
QColor colorFromValue(quint32 value);

// Sets a widget's background (the text area of an edit, the surface of anything else) in every
// colour group, so a disabled box shows it too, and remembers the value it was given.
void setBackColor(QWidget& widget, quint32 value);

// The value last given to setBackColor, or 0 when there was none.
quint32 backColor(const QWidget& widget);

} // namespace trovik::platform
