// SPDX-License-Identifier: GPL-3.0-or-later
#include "cDialogError.h"

#include <OpenFileName.h>
#include <Text.h>

#include <utility>

namespace trovik::dialogs {

// Builds the wrapper's errors; the base class gets its UTF-8 copy of the description first, before
// the text is moved into the member.
cDialogError::cDialogError(std::int32_t number, std::u16string source, std::u16string description)
    : std::runtime_error(utf8Of(description))
    , number_(number)
    , source_(std::move(source))
    , description_(std::move(description))
{
}

std::u16string cDialogError::wrapperSource()
{
    return platform::executableBaseName() + u".cCommonDialog";
}

} // namespace trovik::dialogs
