// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QFileDialog;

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

// Called with the configured dialog just before it is shown.
using OpenFileHook = std::function<void(QFileDialog& dialog)>;

// The open-file record. Texts are QStrings that may hold NUL characters: lists and buffers keep
// the record's NUL-separated layout, and every length is counted in QString characters. Holding
// them as QString rather than 8-bit text keeps non-ASCII file names intact.
struct OPENFILENAME {
    std::int32_t lStructSize = 0;
    std::int32_t hwndOwner = 0; // a handle from handleOf(); 0 for none
    std::int32_t hInstance = 0;
    QString lpstrFilter; // description NUL pattern NUL ... NUL NUL; patterns separated by ";"
    QString lpstrCustomFilter;
    std::int32_t nMaxCustFilter = 0;
    std::int32_t nFilterIndex = 0; // 1-based
    QString lpstrFile;             // in: the name shown first; out: the choice, NUL-padded
    std::int32_t nMaxFile = 0;
    QString lpstrFileTitle; // out: the chosen name without its folder, NUL-padded
    std::int32_t nMaxFileTitle = 0;
    QString lpstrInitialDir;
    QString lpstrTitle;
    std::int32_t Flags = 0;
    std::uint16_t nFileOffset = 0;
    std::uint16_t nFileExtension = 0;
    QString lpstrDefExt;
    std::int32_t lCustData = 0;
    OpenFileHook lpfnHook; // used only with OFN_ENABLEHOOK
    std::int32_t lpTemplateName = 0;
};

} // namespace trovik::platform
