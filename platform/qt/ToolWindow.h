// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace trovik::platform {

// Tells the window manager what the window is before it is first shown: a small persistent
// tool window that cannot be minimised, maximised, made full screen or resized, with no
// task-bar or pager entry. Managers differ in what they make of a window type, so the type
// is chosen by the manager that runs. The window itself is a normal top-level one for Qt: Qt
// makes its own tool windows transient for a hidden leader window, which window managers then
// neither focus nor activate.
//
// Some managers offer maximise, full screen or a resize whatever the hints say, and without a
// manager any program can resize the window; the window then takes its own form back.
//
// On a Wayland compositor that draws no decorations, the window draws its own small title bar
// with the close box alone (see TitleBar.h); one that does draws them, as Qt asks it to.
void makeToolWindow(QWidget& window);

// True for a window that makeToolWindow has set up.
bool isToolWindow(const QWidget& window);

// Makes the window the active one with the keyboard focus where it last was: at start, and
// whenever a dialog or message box that it owned has closed. Before the window is mapped,
// the request waits for the map.
void activate(QWidget& window);

} // namespace trovik::platform
