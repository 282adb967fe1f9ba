// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trovik::platform {

// The switches of the open-file record, by their customary names and values.
inline constexpr std::int32_t OFN_READONLY = 0x1;
inline constexpr std::int32_t OFN_HIDEREADONLY = 0x4;
inline constexpr std::int32_t OFN_ENABLEHOOK = 0x20;
inline constexpr std::int32_t OFN_ENABLETEMPLATE = 0x40;
inline constexpr std::int32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr std::int32_t OFN_PATHMUSTEXIST = 0x800;
inline constexpr std::int32_t OFN_FILEMUSTEXIST = 0x1000;
inline constexpr std::int32_t OFN_EXPLORER = 0x80000;

// Failure codes that CommDlgExtendedError reports.
inline constexpr std::uint32_t CDERR_STRUCTSIZE = 0x0001;
inline constexpr std::uint32_t CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr std::uint32_t FNERR_BUFFERTOOSMALL = 0x3003;

// The record sizes the dialog accepts: the original layout and the one with the later fields.
inline constexpr std::int32_t kOpenFileNameSize = 76;
inline constexpr std::int32_t kOpenFileNameSizeExtended = 88;

// Called with the handle of the dialog's window (see WindowHandle.h on Linux; the system's
// window handle on Windows) once the dialog is set up and before the person sees it.
using OpenFileHook = std::function<void(std::int32_t dialogWindow)>;

// The open-file record. Texts are UTF-16 and may hold NUL characters: lists and buffers keep
// the record's NUL-separated layout, and every length counts UTF-16 code units, as the wide
// form of the system's record does. So a buffer of 260 holds the same names on every system,
// and no text passes through an 8-bit code page that could not hold it.
struct OPENFILENAME {
    std::int32_t lStructSize = 0;
    std::int32_t hwndOwner = 0; // a window handle; 0 for none
    std::int32_t hInstance = 0;
    std::u16string lpstrFilter; // description NUL pattern NUL ... NUL NUL; patterns separated by ";"
    std::u16string lpstrCustomFilter;
    std::int32_t nMaxCustFilter = 0;
    std::int32_t nFilterIndex = 0; // 1-based
    std::u16string lpstrFile;      // in: the name shown first; out: the choice, NUL-padded
    std::int32_t nMaxFile = 0;
    std::u16string lpstrFileTitle; // out: the chosen name without its folder, NUL-padded
    std::int32_t nMaxFileTitle = 0;
    std::u16string lpstrInitialDir;
    std::u16string lpstrTitle;
    std::int32_t Flags = 0;
    std::uint16_t nFileOffset = 0;
    std::uint16_t nFileExtension = 0;
    std::u16string lpstrDefExt;
    std::int32_t lCustData = 0;
    OpenFileHook lpfnHook; // used only with OFN_ENABLEHOOK
    std::int32_t lpTemplateName = 0;
};

// Shows the owner-modal open-file dialog that the record describes and writes the choice back
// into it. Returns non-zero when a file was chosen, 0 for a cancel or a failure; after a 0,
// CommDlgExtendedError() tells them apart. The texts are never narrowed to a code page: on
// Windows this is the system's wide-character dialog.
std::int32_t GetOpenFileNameA(OPENFILENAME& ofn);

// The code of the last GetOpenFileNameA failure; 0 after a success or a cancel.
std::uint32_t CommDlgExtendedError();

// The running program's file name without its folder and its extension ("trovik" for
// /usr/bin/trovik and for C:\Program Files\Trovik\trovik.exe).
std::u16string executableBaseName();

} // namespace trovik::platform
