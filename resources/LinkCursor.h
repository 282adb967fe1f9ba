// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCursor>

namespace trovik {

// The hand shown over the link labels, with the hot spot stored in ":/trovik/link.cur".
// Falls back to Qt's pointing hand if the resource cannot be read (a cursor is not worth
// stopping the program for).
QCursor loadLinkCursor();

} // namespace trovik
