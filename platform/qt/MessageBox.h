// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowServices.h"

#include <QString>

#include <functional>

class QWidget;

namespace trovik::platform {

// The box of MsgBox(prompt, style, handle) for a Qt owner. Shows a modal box with the prompt
// over the owner's window (or the active window); with no
// title of its own the box shows the program's name, "Trovik". Returns when the user has
// dismissed it, with the owner active again.
int MsgBox(const QString& prompt, int style = kMsgExclamation, QWidget* owner = nullptr);

// Where a test reads and answers the box instead of a person. The handler receives what the
// box would show and returns the button it was answered with. An empty handler restores the
// real box.
using MessageBoxHandler = std::function<int(const QString& prompt, int style, const QString& title)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace trovik::platform
