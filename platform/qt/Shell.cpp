// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include <QDesktopServices>
#include <QUrl>

#include <utility>

namespace trovik::platform {

namespace {

UrlOpener& urlOpener()
{
    static UrlOpener opener;
    return opener;
}

bool openWithDesktop(const QUrl& address)
{
    if (const UrlOpener& opener = urlOpener())
        return opener(address);
    return QDesktopServices::openUrl(address);
}

} // namespace

std::int32_t ShellExecuteA(std::int32_t owner, std::u16string_view operation, std::u16string_view file,
    std::u16string_view parameters, std::u16string_view directory, std::int32_t showCmd)
{
    // The desktop's URL handlers take no owner window, no arguments, no working folder and no
    // show state: the browser or mail program decides those for itself.
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(directory);
    Q_UNUSED(showCmd);

    const QString verb = QString::fromUtf16(operation.data(), qsizetype(operation.size()));
    if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return kShellNoAssociation;
    if (const std::int32_t code = shellRefusal(file))
        return code;
    const QUrl address(QString::fromUtf16(file.data(), qsizetype(file.size())), QUrl::StrictMode);
    if (!address.isValid())
        return kShellFileNotFound;
    return openWithDesktop(address) ? kShellOpened : kShellNoAssociation;
}

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace trovik::platform
