// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkCursor.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

// Lives outside the namespace: Q_INIT_RESOURCE declares a global function.
static void initTrovikResources()
{
    // Makes sure the resource object is linked in when this comes from a static library.
    Q_INIT_RESOURCE(trovik);
}

namespace trovik {

QCursor loadLinkCursor()
{
    initTrovikResources();
    QFile file(QStringLiteral(":/trovik/link.cur"));
    if (!file.open(QIODevice::ReadOnly))
        return QCursor(Qt::PointingHandCursor);
    const QByteArray data = file.readAll();

    // A cursor file keeps the hot spot where an icon keeps planes and bit count:
    // in the first directory entry, right after the 6-byte header.
    constexpr int hotSpotOffset = 6 + 4;
    if (data.size() < hotSpotOffset + 4)
        return QCursor(Qt::PointingHandCursor);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const int hotX = qFromLittleEndian<quint16>(bytes + hotSpotOffset);
    const int hotY = qFromLittleEndian<quint16>(bytes + hotSpotOffset + 2);

    const QImage image = QImage::fromData(data, "CUR");
    if (image.isNull() || hotX >= image.width() || hotY >= image.height())
        return QCursor(Qt::PointingHandCursor);
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace trovik
