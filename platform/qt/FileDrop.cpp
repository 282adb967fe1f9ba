// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileDrop.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace trovik::platform {

namespace {

bool isFileUrlText(const QString& text)
{
    return text.trimmed().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QList<QUrl> urlsOf(const QMimeData& data)
{
    if (data.hasUrls())
        return data.urls();
    QList<QUrl> urls;
    if (data.hasText() && isFileUrlText(data.text()))
        for (const QString& line : data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (const QString trimmed = line.trimmed(); !trimmed.isEmpty() && !trimmed.startsWith(u'#'))
                urls << QUrl(trimmed);
    return urls;
}

// file:///path and file://localhost/path are this machine's; a host name is one only when it
// is this machine's own.
bool namesThisMachine(const QUrl& url)
{
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

bool carriesUrls(const QMimeData& data)
{
    return data.hasUrls() || (data.hasText() && isFileUrlText(data.text()));
}

std::optional<QString> droppedLocalFile(const QMimeData& data, Qt::DropActions possible)
{
    if (!(possible & (Qt::CopyAction | Qt::LinkAction)))
        return std::nullopt;
    const QList<QUrl> urls = urlsOf(data);
    if (urls.size() != 1)
        return std::nullopt;
    const QUrl& url = urls.first();
    if (!url.isValid() || !url.isLocalFile() || !namesThisMachine(url))
        return std::nullopt;
    QUrl withoutHost = url;
    withoutHost.setHost(QString());
    const QString path = withoutHost.toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

Qt::DropAction fileDropAction(Qt::DropActions possible)
{
    return (possible & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction;
}

} // namespace trovik::platform
