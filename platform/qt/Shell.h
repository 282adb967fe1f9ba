// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "WindowServices.h"

#include <functional>

class QUrl;

namespace trovik::platform {

// ShellExecuteA (WindowServices.h) hands an address it lets through to the desktop's URL
// handlers. Here a test puts itself in place of the desktop: the opener receives the address
// that would be opened and returns whether that worked. An empty opener restores the desktop's.
using UrlOpener = std::function<bool(const QUrl& address)>;
void setUrlOpener(UrlOpener opener);

} // namespace trovik::platform
