// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

// The busy animation's position, kept as decimal text in the busy picture's tag.
namespace trovik::rules {

inline constexpr int kFrameCount = 6;

// The frame to show after the one the tag names: the tag read as a number (leading blanks
// skipped, a fraction rounded half to even, no number at all reads as 0) plus one, 6 wrapping
// to 0. A counter that was never one of ours (outside 0 to 5, or beyond 16 bits) restarts the
// cycle at 0 instead of naming a frame that does not exist.
int nextFrame(std::u16string_view tag);

// The frame that `steps` steps (at least one) in a row show after the one the tag names: the
// first as nextFrame has it, each further one the frame after that.
int frameAfter(std::u16string_view tag, std::int64_t steps);

// The tag that names a frame: its number as decimal text.
std::u16string_view frameTag(int frame);

} // namespace trovik::rules
