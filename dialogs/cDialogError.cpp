// SPDX-License-Identifier: GPL-3.0-or-later
#include "cDialogError.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace trovik::dialogs {

cDialogError::cDialogError(std::int32_t number, QString source, QString description)
    : std::runtime_error(description.toStdString())
    , number_(number)
    , source_(std::move(source))
    , description_(std::move(description))
{
}

QString cDialogError::wrapperSource()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
           QStringLiteral(".cCommonDialog");
}

} // namespace trovik::dialogs
