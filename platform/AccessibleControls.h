// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace trovik::platform {

// What screen readers are told of our own controls: a picture box is decoration and is not
// announced; a link label is a link that can be pressed. Safe to call more than once.
void installAccessibleControls();

} // namespace trovik::platform
