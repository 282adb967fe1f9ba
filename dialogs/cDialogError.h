// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace trovik::dialogs {

// An error raised by the dialog wrapper: a number, the source that raised it and a description.
// It is thrown rather than returned because the wrapper hands every error to its caller, which
// catches it in the one place that reacts to it. what() is the description in UTF-8.
class cDialogError : public std::runtime_error {
public:
    cDialogError(std::int32_t number, std::u16string source, std::u16string description);

    std::int32_t Number() const { return number_; }
    const std::u16string& Source() const { return source_; }
    const std::u16string& Description() const { return description_; }

    // The source text of the wrapper's errors: the running program's file name without its
    // extension, followed by ".cCommonDialog".
    static std::u16string wrapperSource();

private:
    std::int32_t number_;
    std::u16string source_;
    std::u16string description_;
};

} // namespace trovik::dialogs
