// SPDX-License-Identifier: GPL-3.0-or-later
#include "GCommonDialog.h"

#include "DialogText.h"
#include "cDialogError.h"

#include <OpenFileName.h>
#include <Text.h>

#include <vector>

namespace trovik::dialogs {

using namespace trovik::platform;

namespace {

// Carries one open-file request through the platform's record: the switches are gathered into
// flags, the texts are checked and padded to the buffer length, the filter is put into
// NUL-separated form, and the dialog runs. On success the record is read back into the caller's
// own arguments; on cancel or failure most of them are cleared. The two result members are reset
// at the start of each call and tell a cancel from a failure afterwards.
constexpr char16_t kNul = u'\0';

// The number of an argument that cannot be used, as the wrapper's callers know it.
constexpr std::int32_t kInvalidArgumentNumber = 5;

// The text's start and end around an ellipsis, never cutting a character in two.
std::u16string elided(const std::u16string& text)
{
    constexpr std::size_t kShown = 48;
    if (text.size() <= 2 * kShown + 1)
        return text;
    const std::size_t headEnd = utf16CharacterStart(text, kShown);
    std::size_t tailStart = text.size() - kShown;
    if (utf16CharacterStart(text, tailStart) != tailStart)
        ++tailStart;
    return text.substr(0, headEnd) + u'\u2026' + text.substr(tailStart);
}

void checkFitsBuffer(std::u16string_view what, const std::u16string& text, std::int32_t bufferLength)
{
    // A text of exactly bufferLength passes. paddedWithNul relies on this check: with a longer
    // text its unsigned subtraction would wrap to a huge count.
    if (text.size() <= static_cast<std::size_t>(bufferLength))
        return;
    throw cDialogError(kInvalidArgumentNumber, cDialogError::wrapperSource(),
                       u"The " + std::u16string(what) + u" \"" + elided(text) + u"\" is " +
                           decimalText(static_cast<std::int64_t>(text.size())) +
                           u" characters long; the open-file dialog takes at most " +
                           decimalText(bufferLength) + u".");
}

std::u16string paddedWithNul(const std::u16string& text, std::int32_t length)
{
    return text + std::u16string(static_cast<std::size_t>(length) - text.size(), kNul);
}

std::u16string untilNul(const std::u16string& text)
{
    // Without a NUL, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(kNul));
}

} // namespace

bool GCommonDialog::VBGetOpenFileName2(std::u16string& Filename, std::u16string& FileTitle, const bool& FileMustExist,
        const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly, std::u16string& Filter,
        std::int32_t& FilterIndex, const std::u16string& InitDir, const std::u16string& DlgTitle,
        const std::u16string& DefaultExt, const std::int32_t& Owner, std::int32_t& flags,
        const bool& Hook, const std::int32_t& hInstance, const std::int32_t& TemplateName,
        [[maybe_unused]] cCommonDialog& EventSink)
{
    // Reset ahead of the length checks, so that a throw does not leave the results of an earlier
    // call behind.
    apiReturn_ = 0;
    extendedError_ = 0;

    // Only these switches reach the dialog; every other bit of the caller's flags is ignored.
    std::int32_t recordFlags = 0;
    if (FileMustExist)
        recordFlags |= OFN_FILEMUSTEXIST;
    if (HideReadOnly)
        recordFlags |= OFN_HIDEREADONLY;
    if (MultiSelect)
        recordFlags |= OFN_ALLOWMULTISELECT;
    if (ReadOnly)
        recordFlags |= OFN_READONLY;
    // In the Explorer style several chosen names come back separated by NULs; the older style
    // separates them with spaces.
    if (MultiSelect)
        recordFlags |= OFN_EXPLORER;
    // No hook procedure exists for this wrapper: the switch only marks the record.
    if (Hook)
        recordFlags |= OFN_ENABLEHOOK | OFN_EXPLORER;
    // A template needs both the caller's flag and a positive instance; otherwise the record gets 0
    // for instance and template name alike.
    const bool useTemplate = (flags & OFN_ENABLETEMPLATE) != 0 && hInstance > 0;
    if (useTemplate)
        recordFlags |= OFN_ENABLETEMPLATE;

    // Decided from the finished flags, since many names must share one buffer; both texts are then
    // measured against the same length.
    const std::int32_t bufferLength =
        (recordFlags & OFN_ALLOWMULTISELECT) ? kMultiSelectBufferLength : kBufferLength;
    checkFitsBuffer(u"file name", Filename, bufferLength);
    checkFitsBuffer(u"file title", FileTitle, bufferLength);

    OPENFILENAME ofn;
    ofn.lStructSize = kOpenFileNameSize;
    // An Owner of -1 stands for no owner window.
    ofn.hwndOwner = Owner == -1 ? 0 : Owner;
    ofn.hInstance = useTemplate ? hInstance : 0;
    ofn.lpstrFilter = convertFilter(Filter);
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = FilterIndex;
    ofn.lpstrFile = paddedWithNul(Filename, bufferLength);
    ofn.nMaxFile = bufferLength;
    ofn.lpstrFileTitle = paddedWithNul(FileTitle, bufferLength);
    ofn.nMaxFileTitle = bufferLength;
    ofn.lpstrInitialDir = InitDir;
    ofn.lpstrTitle = DlgTitle;
    ofn.Flags = recordFlags;
    ofn.lpstrDefExt = DefaultExt;
    ofn.lpTemplateName = useTemplate ? TemplateName : 0;

    apiReturn_ = GetOpenFileNameA(ofn);
    // Zero means cancel as well as failure; the extended error is 0 only for a cancel. It is
    // fetched at once, before another dialog call can replace it.
    if (apiReturn_ == 0) {
        extendedError_ = static_cast<std::int32_t>(CommDlgExtendedError());
        Filename.clear();
        FileTitle.clear();
        Filter.clear();
        flags = 0;
        FilterIndex = -1;
        return false;
    }

    // With multiple selection the buffer is handed over whole, as cutting at the first NUL would
    // lose the names after it, and FileTitle keeps the caller's text.
    if (ofn.Flags & OFN_ALLOWMULTISELECT) {
        Filename = ofn.lpstrFile;
    } else {
        Filename = untilNul(ofn.lpstrFile);
        FileTitle = untilNul(ofn.lpstrFileTitle);
    }
    flags = ofn.Flags;
    FilterIndex = ofn.nFilterIndex;
    // Uses the index the dialog returned, so Filter shrinks from the full list to the chosen pair.
    Filter = pickPair(ofn.lpstrFilter, FilterIndex);
    // ReadOnly is only ever raised here; a box the user cleared shows in flags alone.
    if (ofn.Flags & OFN_READONLY)
        ReadOnly = true;
    return true;
}

bool GCommonDialog::VBGetOpenFileName(std::u16string& Filename, std::u16string& FileTitle, const bool& FileMustExist,
        const bool& MultiSelect, bool& ReadOnly, const bool& HideReadOnly, std::u16string& Filter,
        std::int32_t& FilterIndex, const std::u16string& InitDir, const std::u16string& DlgTitle,
        const std::u16string& DefaultExt, const std::int32_t& Owner, std::int32_t& flags,
        const bool& Hook, cCommonDialog& EventSink)
{
    // Clearing the bit and passing 0 as instance both keep the template out of the record.
    flags &= ~OFN_ENABLETEMPLATE;
    return VBGetOpenFileName2(Filename, FileTitle, FileMustExist, MultiSelect, ReadOnly, HideReadOnly,
                              Filter, FilterIndex, InitDir, DlgTitle, DefaultExt, Owner, flags, Hook, 0,
                              0, EventSink);
}

std::u16string GCommonDialog::convertFilter(std::u16string_view filter)
{
    std::u16string list(filter);
    for (char16_t& c : list) {
        if (c == u'|' || c == u':')
            c = kNul;
    }
    // "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL: the first NUL closes the last string, the
    // second ends the list.
    return list + kNul + kNul;
}

std::u16string GCommonDialog::pickPair(std::u16string_view filterList, std::int32_t k)
{
    // Also guards the index arithmetic below, where k = 0 would wrap around.
    if (filterList.empty() || k < 1)
        return {};
    std::vector<std::u16string_view> strings;
    for (std::size_t start = 0;;) {
        const std::size_t end = filterList.find(kNul, start);
        strings.push_back(filterList.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    // The list ends at its first empty string, so a pair must lie wholly before it.
    const std::size_t description = 2 * static_cast<std::size_t>(k) - 2;
    // For k = 2 the pair is strings 2 and 3, and strings 0 to 3 must all be there and not empty.
    // With "Text|*.txt" converted, string 2 is empty, so the result is empty.
    for (std::size_t i = 0; i <= description + 1; ++i) {
        if (i >= strings.size() || strings[i].empty())
            return {};
    }
    return std::u16string(strings[description]) + kNul + std::u16string(strings[description + 1]);
}

} // namespace trovik::dialogs
