// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file record on the system's wide-character dialog. Our record comes first: the
// system's headers define its names (OPENFILENAME, the OFN_ switches) as macros.
#include <OpenFileName.h>

#include "WindowsText.h"

#include <windows.h>

#include <commdlg.h>

#include <algorithm>
#include <vector>

#undef OPENFILENAME

namespace trovik::platform {

namespace {

using win32::handleNumber;
using win32::systemHandle;

std::uint32_t lastError = 0;

// An absent or empty text is no text: an empty title would show an empty title bar, where none
// shows the system's own.
const wchar_t* optionalText(const std::wstring& text)
{
    return text.empty() ? nullptr : text.c_str();
}

// A buffer of the record's length that the dialog writes into; what the record holds is its start.
class Buffer {
public:
    Buffer(const std::u16string& text, std::int32_t length)
        : units_(std::max<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), text.size()) + 1, L'\0')
        , length_(std::max(length, 0))
    {
        std::copy(text.begin(), text.end(), units_.begin());
    }

    wchar_t* data() { return length_ > 0 ? units_.data() : nullptr; }
    DWORD length() const { return static_cast<DWORD>(length_); }
    std::u16string text() const
    {
        return std::u16string(reinterpret_cast<const char16_t*>(units_.data()), static_cast<std::size_t>(length_));
    }

private:
    std::vector<wchar_t> units_;
    std::int32_t length_;
};

// Hands the record's hook the dialog once it is set up. The Explorer dialog calls the hook for
// a child dialog of its own, whose parent is the dialog the person sees.
UINT_PTR CALLBACK hookProcedure(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return 0;
    const auto* record = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    const auto* hook = reinterpret_cast<const OpenFileHook*>(record->lCustData);
    const HWND window = (record->Flags & OFN_EXPLORER) ? GetParent(dialog) : dialog;
    if (hook && *hook)
        (*hook)(handleNumber(window));
    return 0;
}

} // namespace

std::int32_t GetOpenFileNameA(OPENFILENAME& ofn)
{
    lastError = 0;
    if (ofn.lStructSize != kOpenFileNameSize && ofn.lStructSize != kOpenFileNameSizeExtended) {
        lastError = CDERR_STRUCTSIZE;
        return 0;
    }

    const std::wstring filter = win32::systemText(ofn.lpstrFilter);
    const std::wstring initialDir = win32::systemText(ofn.lpstrInitialDir);
    const std::wstring title = win32::systemText(ofn.lpstrTitle);
    const std::wstring defaultExt = win32::systemText(ofn.lpstrDefExt);
    Buffer customFilter(ofn.lpstrCustomFilter, ofn.nMaxCustFilter);
    Buffer file(ofn.lpstrFile, ofn.nMaxFile);
    Buffer fileTitle(ofn.lpstrFileTitle, ofn.nMaxFileTitle);

    OPENFILENAMEW record{};
    // The short record has the same fields as ours; the long one adds those of later versions.
    record.lStructSize = ofn.lStructSize == kOpenFileNameSize ? OPENFILENAME_SIZE_VERSION_400W : sizeof record;
    record.hwndOwner = systemHandle<HWND>(ofn.hwndOwner);
    record.hInstance = systemHandle<HINSTANCE>(ofn.hInstance);
    // The filter list holds NULs of its own and ends in two; wstring's own NUL follows them.
    record.lpstrFilter = optionalText(filter);
    record.lpstrCustomFilter = customFilter.data();
    record.nMaxCustFilter = customFilter.length();
    record.nFilterIndex = static_cast<DWORD>(ofn.nFilterIndex);
    record.lpstrFile = file.data();
    record.nMaxFile = file.length();
    record.lpstrFileTitle = fileTitle.data();
    record.nMaxFileTitle = fileTitle.length();
    record.lpstrInitialDir = optionalText(initialDir);
    record.lpstrTitle = optionalText(title);
    record.Flags = static_cast<DWORD>(ofn.Flags);
    record.lpstrDefExt = optionalText(defaultExt);
    record.lCustData = ofn.lCustData;
    if (ofn.Flags & OFN_ENABLEHOOK) {
        record.lpfnHook = hookProcedure;
        record.lCustData = reinterpret_cast<LPARAM>(&ofn.lpfnHook);
    }
    if (ofn.Flags & OFN_ENABLETEMPLATE)
        record.lpTemplateName = MAKEINTRESOURCEW(ofn.lpTemplateName);

    if (!::GetOpenFileNameW(&record)) {
        lastError = ::CommDlgExtendedError();
        return 0;
    }
    ofn.lpstrFile = file.text();
    if (ofn.nMaxFileTitle > 0)
        ofn.lpstrFileTitle = fileTitle.text();
    if (ofn.nMaxCustFilter > 0)
        ofn.lpstrCustomFilter = customFilter.text();
    ofn.nFilterIndex = static_cast<std::int32_t>(record.nFilterIndex);
    ofn.Flags = static_cast<std::int32_t>(record.Flags);
    ofn.nFileOffset = record.nFileOffset;
    ofn.nFileExtension = record.nFileExtension;
    return 1;
}

std::uint32_t CommDlgExtendedError()
{
    return lastError;
}

std::u16string executableBaseName()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring_view full(path.data(), path.size());
    std::wstring_view name = full.substr(full.find_last_of(L"\\/") + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring_view::npos)
        name = name.substr(0, dot);
    return std::u16string(name.begin(), name.end());
}

} // namespace trovik::platform
