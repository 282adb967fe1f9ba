// SPDX-License-Identifier: GPL-3.0-or-later
#include "cCommonDialog.h"

#include "GCommonDialog.h"
#include "cDialogError.h"

#include <CommonDialog.h>
#include <OpenFileName.h>

namespace trovik::dialogs {

using namespace trovik::platform;

namespace {

QString failureReason(std::int32_t code)
{
    switch (static_cast<std::uint32_t>(code)) {
    case FNERR_BUFFERTOOSMALL:
        return QStringLiteral("the chosen path is longer than the dialog can return");
    case CDERR_STRUCTSIZE:
        return QStringLiteral("the dialog was given a record of the wrong size");
    case CDERR_DIALOGFAILURE:
        return QStringLiteral("the dialog could not be created for its owner window");
    default:
        return QStringLiteral("the dialog reported a failure");
    }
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
    if (filterIndex_ == 0)
        filterIndex_ = 1;

    if (!commonDialog_)
        commonDialog_ = std::make_unique<GCommonDialog>();
    // The read-only state reaches the caller through OFN_READONLY in flags, not ReadOnly.
    const bool chosen = commonDialog_->VBGetOpenFileName2(
        filename_, fileTitle_, FileMustExist, MultiSelect, ReadOnly, HideReadOnly, filter_, filterIndex_,
        initDir_, dialogTitle_, defaultExt_, hWnd_, flags_, hookDialog_, hInstance_, templateName_, *this);
    if (chosen)
        return;
    if (commonDialog_->ExtendedError() == 0 && !cancelError_)
        return;
    raiseDialogError();
}

void cCommonDialog::raiseDialogError()
{
    const std::int32_t code = commonDialog_->ExtendedError();
    if (code == 0)
        throw cDialogError(kCancelErrorNumber, cDialogError::wrapperSource(),
                           QStringLiteral("User selected cancel."));
    throw cDialogError(code | kDialogErrorBase, cDialogError::wrapperSource(),
                       QStringLiteral("The open-file dialog failed: %1 (code 0x%2).")
                           .arg(failureReason(code))
                           .arg(QString::number(static_cast<std::uint32_t>(code), 16).toUpper().rightJustified(4, u'0')));
}

} // namespace trovik::dialogs
