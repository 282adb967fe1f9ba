// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <FrameRule.h>

#include <QString>

// The busy animation's rule on the busy picture's tag as Qt holds it.
namespace FrameCounter {

inline constexpr int kFrameCount = trovik::rules::kFrameCount;

// The frame to show after the one the tag names (see trovik::rules::nextFrame).
int next(const QString& tag);

} // namespace FrameCounter
