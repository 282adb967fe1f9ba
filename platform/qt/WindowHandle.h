// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

class QWidget;

namespace trovik::platform {

// Owners of dialogs are named by 32-bit window handles. Qt has no such numbers, so windows
// get one here: a stable positive number for as long as the widget lives.
inline constexpr std::int32_t kNoWindow = 0;

// The handle of the widget, handed out on first use; 0 for no widget.
std::int32_t handleOf(QWidget* widget);

// The widget that a handle names, or nullptr for 0, -1, an unknown handle or a closed window.
QWidget* widgetOf(std::int32_t handle);

} // namespace trovik::platform
