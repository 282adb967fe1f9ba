// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace trovik::dialogs {

// An error raised by the dialog wrapper: a number, the source that raised it and a description.
// It is thrown rather than returned because the wrapper hands every error to its caller, which
// catches it in the one place that reacts to it.
class cDialogError : public std::runtime_error {
public:
    cDialogError(std::int32_t number, QString source, QString description);

    std::int32_t Number() const { return number_; }
    const QString& Source() const { return source_; }
    const QString& Description() const { return description_; }

    // The source text of the wrapper's errors: the running program's file name without its
    // extension, followed by ".cCommonDialog".
    static QString wrapperSource();

private:
    std::int32_t number_;
    QString source_;
    QString description_;
};

} // namespace trovik::dialogs
