// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace trovik::dialogs {

class GCommonDialog;

// The open-file dialog as an object of plain properties: set them, call ShowOpen, read the
// results back from the same properties.
class cCommonDialog {
public:
    static constexpr std::int32_t kCancelErrorNumber = 20001;
    static constexpr std::int32_t kDialogErrorBase = 13450;

    cCommonDialog();
    ~cCommonDialog();
    cCommonDialog(const cCommonDialog&) = delete;
    cCommonDialog& operator=(const cCommonDialog&) = delete;

    // Shows the dialog and returns when it has closed. Throws cDialogError: 20001 for a cancel
    // when CancelError is set, ExtendedError OR 13450 for a failed dialog, and the buffer error
    // of GCommonDialog for an overlong Filename or FileTitle.
    void ShowOpen();

    const QString& DialogTitle() const { return dialogTitle_; }
    void setDialogTitle(const QString& value) { dialogTitle_ = value; }
    const QString& InitDir() const { return initDir_; }
    void setInitDir(const QString& value) { initDir_ = value; }
    const QString& DefaultExt() const { return defaultExt_; }
    void setDefaultExt(const QString& value) { defaultExt_ = value; }
    const QString& Filter() const { return filter_; }
    void setFilter(const QString& value) { filter_ = value; }
    std::int32_t FilterIndex() const { return filterIndex_; }
    void setFilterIndex(std::int32_t value) { filterIndex_ = value; }
    const QString& Filename() const { return filename_; }
    void setFilename(const QString& value) { filename_ = value; }
    const QString& FileTitle() const { return fileTitle_; }
    void setFileTitle(const QString& value) { fileTitle_ = value; }
    std::int32_t flags() const { return flags_; }
    void setFlags(std::int32_t value) { flags_ = value; }
    std::int32_t hWnd() const { return hWnd_; }
    void setHWnd(std::int32_t value) { hWnd_ = value; }
    bool CancelError() const { return cancelError_; }
    void setCancelError(bool value) { cancelError_ = value; }
    bool HookDialog() const { return hookDialog_; }
    void setHookDialog(bool value) { hookDialog_ = value; }
    std::int32_t hInstance() const { return hInstance_; }
    void setHInstance(std::int32_t value) { hInstance_ = value; }
    std::int32_t TemplateName() const { return templateName_; }
    void setTemplateName(std::int32_t value) { templateName_ = value; }

    // The layer below, once ShowOpen has created it; nullptr before.
    const GCommonDialog* commonDialog() const { return commonDialog_.get(); }

private:
    [[noreturn]] void raiseDialogError();

    QString dialogTitle_;
    QString initDir_;
    QString defaultExt_;
    QString filter_;
    std::int32_t filterIndex_ = 1;
    QString filename_;
    QString fileTitle_;
    std::int32_t flags_ = 0;
    std::int32_t hWnd_ = 0;
    bool cancelError_ = false;
    bool hookDialog_ = false;
    std::int32_t hInstance_ = 0;
    std::int32_t templateName_ = 0;
    std::unique_ptr<GCommonDialog> commonDialog_;
};

} // namespace trovik::dialogs
