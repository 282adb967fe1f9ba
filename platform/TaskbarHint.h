// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace trovik::platform {

// Asks the window manager to keep a top-level window off the task bar. Call it before the
// window is first shown; on platforms without such a hint it does nothing.
void keepOffTaskbar(QWidget& window);

} // namespace trovik::platform
