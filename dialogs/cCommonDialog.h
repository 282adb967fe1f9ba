// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace trovik::dialogs {

class GCommonDialog;

// The open-file dialog as an object of plain properties: set them, call ShowOpen, read the
// results back from the same properties.
//
// Texts are UTF-16 (std::u16string): the record's buffers are counted in UTF-16 code units on
// every system (the wide-character record on Windows, QString on Linux), so a name fits the
// 260-unit buffer, or does not, alike everywhere, and each side converts without loss.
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

    const std::u16string& DialogTitle() const { return dialogTitle_; }
    void setDialogTitle(const std::u16string& value) { dialogTitle_ = value; }
    const std::u16string& InitDir() const { return initDir_; }
    void setInitDir(const std::u16string& value) { initDir_ = value; }
    const std::u16string& DefaultExt() const { return defaultExt_; }
    void setDefaultExt(const std::u16string& value) { defaultExt_ = value; }
    const std::u16string& Filter() const { return filter_; }
    void setFilter(const std::u16string& value) { filter_ = value; }
    std::int32_t FilterIndex() const { return filterIndex_; }
    void setFilterIndex(std::int32_t value) { filterIndex_ = value; }
    const std::u16string& Filename() const { return filename_; }
    void setFilename(const std::u16string& value) { filename_ = value; }
    const std::u16string& FileTitle() const { return fileTitle_; }
    void setFileTitle(const std::u16string& value) { fileTitle_ = value; }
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

    std::u16string dialogTitle_;
    std::u16string initDir_;
    std::u16string defaultExt_;
    std::u16string filter_;
    std::int32_t filterIndex_ = 1;
    std::u16string filename_;
    std::u16string fileTitle_;
    std::int32_t flags_ = 0;
    std::int32_t hWnd_ = 0;
    bool cancelError_ = false;
    bool hookDialog_ = false;
    std::int32_t hInstance_ = 0;
    std::int32_t templateName_ = 0;
    std::unique_ptr<GCommonDialog> commonDialog_;
};

} // namespace trovik::dialogs
