// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

// The window is laid out in twips, 1440 to an inch: 15 to a pixel at 96 dots per inch. These
// turn twips and points into pixels of a monitor, and fetch what the system sizes by it; calls
// that older systems lack are looked up at run time, with the system-wide figure in their place.
namespace trovik::winapp {

inline constexpr UINT kBaseDpi = 96;

inline int pixelsOf(int twips, UINT dpi)
{
    return MulDiv(twips, static_cast<int>(dpi), 1440);
}

// The dots per inch of the monitor the window is on.
UINT dpiOf(HWND window);

// The outer size of a window with this client area, style and extended style at that DPI.
SIZE windowSizeFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi);

// The system's message-box and dialog font at that DPI; the caller deletes it.
HFONT dialogFontFor(UINT dpi);

// A font of that face, size in hundredths of a point, Western character set; the caller deletes it.
HFONT fontFor(const wchar_t* face, int centiPoints, bool underline, UINT dpi);

} // namespace trovik::winapp
