// SPDX-License-Identifier: GPL-3.0-or-later
#include "DpiScale.h"

#include <GdiHandles.h>

#include <cwchar>

namespace trovik::winapp {

namespace {

// Finds DPI figures, window sizes and fonts for a given monitor, preferring the per-DPI calls of
// user32.dll. user32Call looks those up by name and yields null where the system lacks them;
// dpiOf, windowSizeFor and dialogFontFor then fall back to system-wide calls. Each looks its
// function up once and keeps the pointer in a static.
template <typename Function>
Function* user32Call(const char* name)
{
    static const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

UINT systemDpi()
{
    const platform::win32::WindowDc screen(nullptr);
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

} // namespace

UINT dpiOf(HWND window)
{
    using GetDpiForWindowCall = UINT WINAPI(HWND);
    static GetDpiForWindowCall* const call = user32Call<GetDpiForWindowCall>("GetDpiForWindow");
    // A result of 0 means the window handle was not valid, so it falls through to the system's
    // figure.
    if (call)
        if (const UINT dpi = call(window))
            return dpi;
    return systemDpi();
}

SIZE windowSizeFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi)
{
    using AdjustCall = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
    static AdjustCall* const call = user32Call<AdjustCall>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, client.cx, client.cy};
    if (!call || !call(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    // The adjusted rectangle usually starts at negative coordinates, so the size is the difference
    // of its edges, not right and bottom alone.
    return {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT dialogFontFor(UINT dpi)
{
    using MetricsCall = BOOL WINAPI(UINT, UINT, void*, UINT, UINT);
    static MetricsCall* const call = user32Call<MetricsCall>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!call || !call(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        // The structure was handed to a call that failed, so its size field is set again before
        // the second attempt relies on it.
        metrics.cbSize = sizeof metrics;
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        // Given for the system's DPI: rescaled to the monitor's.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
            static_cast<int>(systemDpi()));
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

HFONT fontFor(const wchar_t* face, int centiPoints, bool underline, UINT dpi)
{
    LOGFONTW font{};
    // Negative asks for character height rather than cell height. At 96 DPI, 825 hundredths of a
    // point give 825 * 96 / 7200 = 11 pixels.
    font.lfHeight = -MulDiv(centiPoints, static_cast<int>(dpi), 72 * 100);
    font.lfWeight = FW_NORMAL;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = ANSI_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator when
    // a longer name is cut.
    wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

} // namespace trovik::winapp
