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

std::int32_t ShellExecuteA(QWidget* owner, const QString& operation, const QString& file,
                           const QString& parameters, const QString& directory,
                           std::int32_t showCmd)
{
    // The desktop's URL handlers take no owner window, no arguments, no working folder and no
    // show state: the browser or mail program decides those for itself.
    Q_UNUSED(owner);
    Q_UNUSED(parameters);
    Q_UNUSED(directory);
    Q_UNUSED(showCmd);

    if (!operation.isEmpty() && operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return kShellNoAssociation;

    if (file.isEmpty())
        return kShellFileNotFound;
    const QUrl address(file, QUrl::StrictMode);
    if (!address.isValid())
        return kShellFileNotFound;

    // Only the kinds of address the links use: anything else could start a local program.
    const QString scheme = address.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool mail = scheme == QLatin1String("mailto");
    if (!web && !mail)
        return kShellAccessDenied;
    if ((web && address.host().isEmpty()) || (mail && address.path().isEmpty()))
        return kShellFileNotFound;

    return openWithDesktop(address) ? kShellOpened : kShellNoAssociation;
}

void setUrlOpener(UrlOpener opener)
{
    urlOpener() = std::move(opener);
}

} // namespace trovik::platform
