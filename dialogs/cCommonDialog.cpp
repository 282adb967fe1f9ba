// SPDX-License-Identifier: GPL-3.0-or-later
#include "cCommonDialog.h"

#include "GCommonDialog.h"
#include "cDialogError.h"

#include <OpenFileName.h>

#include <cstdio>
#include <cstring>

namespace trovik::dialogs {

using namespace trovik::platform;

namespace {

// Runs the open-file dialog from stored properties and turns its outcome into a plain return or a
// thrown cDialogError. The properties are passed down by reference, so results, and the clearing
// after a cancel, land straight in them. The lower layer's extended error then decides between a
// cancel and a failure, which gets its reason and code in words.
std::u16string failureReason(std::int32_t code)
{
    switch (static_cast<std::uint32_t>(code)) {
    case FNERR_BUFFERTOOSMALL:
        return u"the chosen path is longer than the dialog can return";
    case CDERR_STRUCTSIZE:
        return u"the dialog was given a record of the wrong size";
    case CDERR_DIALOGFAILURE:
        return u"the dialog could not be created for its owner window";
    default:
        return u"the dialog reported a failure";
    }
}

// Four hexadecimal digits at least, upper case, as the system's headers write these codes.
std::u16string hexCode(std::int32_t code)
{
    char digits[16];
    // Sixteen characters are ample: a 32-bit value has at most eight digits, plus the NUL.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return std::u16string(digits, digits + std::strlen(digits));
}

} // namespace

cCommonDialog::cCommonDialog() = default;
cCommonDialog::~cCommonDialog() = default;

void cCommonDialog::ShowOpen()
{
    const bool FileMustExist = (flags_ & OFN_FILEMUSTEXIST) != 0;
    const bool MultiSelect = (flags_ & OFN_ALLOWMULTISELECT) != 0;
    bool ReadOnly = (flags_ & OFN_READONLY) != 0;
    const bool HideReadOnly = (flags_ & OFN_HIDEREADONLY) != 0;

    if ((flags_ & OFN_ENABLETEMPLATE) && hInstance_ <= 0)
        flags_ &= ~OFN_ENABLETEMPLATE;
    // Filter pairs count from 1, so an index of 0 is taken as the first.
    if (filterIndex_ == 0)
        filterIndex_ = 1;

    // Created once and kept, so its last results can still be read after ShowOpen returns or
    // throws.
    if (!commonDialog_)
        commonDialog_ = std::make_unique<GCommonDialog>();
    // The read-only state reaches the caller through OFN_READONLY in flags, not ReadOnly.
    const bool chosen = commonDialog_->VBGetOpenFileName2(
        filename_, fileTitle_, FileMustExist, MultiSelect, ReadOnly, HideReadOnly, filter_, filterIndex_,
        initDir_, dialogTitle_, defaultExt_, hWnd_, flags_, hookDialog_, hInstance_, templateName_, *this);
    if (chosen)
        return;
    // A cancel is silent unless CancelError is set; a real failure throws either way.
    if (commonDialog_->ExtendedError() == 0 && !cancelError_)
        return;
    raiseDialogError();
}

void cCommonDialog::raiseDialogError()
{
    const std::int32_t code = commonDialog_->ExtendedError();
    if (code == 0)
        throw cDialogError(kCancelErrorNumber, cDialogError::wrapperSource(), u"User selected cancel.");
    // The base is joined by OR, not added: code 0x0002 leaves 13450 (0x348A) as it is, that bit
    // being set already. The exact code is in the text.
    throw cDialogError(code | kDialogErrorBase, cDialogError::wrapperSource(),
                       u"The open-file dialog failed: " + failureReason(code) + u" (code 0x" + hexCode(code) +
                           u").");
}

} // namespace trovik::dialogs
