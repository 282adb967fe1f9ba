// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace trovik::platform {

// What screen readers are told of our own controls: a picture box is an image with its
// accessible name, busy while it tells of work in progress; a link label is a link that can
// be pressed; a tool window is a frame named by its title, whose hidden controls (pictures
// kept out of sight as a store) are not there for a reader at all. Safe to call more than once.
void installAccessibleControls();

// Marks a plain container inside a tool window that a reader passes through: its controls
// count as the window's own, as they would be without it.
void passOnToReaders(QWidget& container);

} // namespace trovik::platform
