// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameCounter.h"

#include <QStringView>

namespace FrameCounter {

// Lends the tag's UTF-16 units to the shared frame rule without copying the string.
int next(const QString& tag)
{
    const QStringView view(tag);
    return trovik::rules::nextFrame(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

} // namespace FrameCounter
