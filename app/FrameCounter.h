// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The busy animation's position, kept as decimal text in the busy picture's tag.
namespace FrameCounter {

inline constexpr int kFrameCount = 6;

// The frame to show after the one the tag names: the tag read as a number (leading blanks
// skipped, a fraction rounded half to even, no number at all reads as 0) plus one, 6 wrapping
// to 0. A counter that was never one of ours (outside 0 to 5, or beyond 16 bits) restarts the
// cycle at 0 instead of naming a frame that does not exist.
int next(const QString& tag);

} // namespace FrameCounter
