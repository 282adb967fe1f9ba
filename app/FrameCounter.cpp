// SPDX-License-Identifier: GPL-3.0-or-later
#include "FrameCounter.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <cstdint>
#include <limits>

namespace FrameCounter {

namespace {

double leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[ \t]*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    return QLocale::c().toDouble(match.captured(1));
}

double roundHalfToEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        return below + 1;
    return below;
}

} // namespace

int next(const QString& tag)
{
    // The tag holds one of our own digits on every step but the first: read it directly.
    if (tag.size() == 1 && tag[0] >= QLatin1Char('0') && tag[0] <= QLatin1Char('5'))
        return (tag[0].unicode() - '0' + 1) % kFrameCount;
    const double shown = roundHalfToEven(leadingNumber(tag));
    if (!(shown >= std::numeric_limits<std::int16_t>::min() && shown <= std::numeric_limits<std::int16_t>::max()))
        return 0;
    const int following = int(shown) + 1;
    if (following < 0 || following >= kFrameCount)
        return 0;
    return following;
}

} // namespace FrameCounter
