// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trovik::dialogs {

class cCommonDialog;

// Turns the wrapper's settings into the platform's open-file record, shows the dialog and turns
// the record back into texts and numbers. Remembers what the last call returned.
class GCommonDialog {
public:
    // Buffer lengths of the file and title buffers, in characters.
    static constexpr std::int32_t kBufferLength = 260;
    static constexpr std::int32_t kMultiSelectBufferLength = 8192;

    // True when a file was chosen. Throws cDialogError, before any dialog is shown and with every
    // argument left alone, when Filename or FileTitle is longer than the buffer.
    bool VBGetOpenFileName2(std::u16string& Filename, std::u16string& FileTitle, const bool& FileMustExist,
            const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly, std::u16string& Filter,
            std::int32_t& FilterIndex, const std::u16string& InitDir, const std::u16string& DlgTitle,
            const std::u16string& DefaultExt, const std::int32_t& Owner, std::int32_t& flags,
            const bool& Hook, const std::int32_t& hInstance, const std::int32_t& TemplateName,
            cCommonDialog& EventSink);

    // The same without a dialog template.
    bool VBGetOpenFileName(std::u16string& Filename, std::u16string& FileTitle, const bool& FileMustExist,
            const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly, std::u16string& Filter,
            std::int32_t& FilterIndex, const std::u16string& InitDir, const std::u16string& DlgTitle,
            const std::u16string& DefaultExt, const std::int32_t& Owner, std::int32_t& flags,
            const bool& Hook, cCommonDialog& EventSink);

    std::int32_t APIReturn() const { return apiReturn_; }
    std::int32_t ExtendedError() const { return extendedError_; }

    // The filter list in the record's form: "|" and ":" become NUL, and two NULs end it.
    static std::u16string convertFilter(std::u16string_view filter);
    // Pair number k (from 1) of a record filter list: description, NUL, pattern; empty when
    // the list has no such pair.
    static std::u16string pickPair(std::u16string_view filterList, std::int32_t k);

private:
    std::int32_t apiReturn_ = 0;
    std::int32_t extendedError_ = 0;
};

} // namespace trovik::dialogs
