// SPDX-License-Identifier: GPL-3.0-or-later
#include "PictureBox.h"

#include "WindowClass.h"

#include <GdiHandles.h>

namespace trovik::winapp {

namespace {

constexpr wchar_t kPictureClass[] = L"TrovikPicture";

} // namespace

void PictureBox::registerClass(HINSTANCE module)
{
    registerChildClass(module, kPictureClass, windowProc, nullptr);
}

// The size starts at zero, so nothing shows until the owner places the window. Passing this lets
// windowProc find the object; the window keeps that address, so the box must not move or be
// destroyed before its window.
void PictureBox::create(HWND parent, int id, bool visible, HINSTANCE module)
{
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (visible ? WS_VISIBLE : 0);
    window_ = CreateWindowExW(0, kPictureClass, L"", style, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, this);
}

// Keeps only the pointer, so the caller still owns the picture; null leaves just the background.
void PictureBox::setPicture(const platform::win32::Win32Picture* picture)
{
    picture_ = picture;
    InvalidateRect(window_, nullptr, FALSE);
}

void PictureBox::setScale(double scale)
{
    // At 144 dots per inch the window passes 144 / 96 = 1.5.
    scale_ = scale;
    InvalidateRect(window_, nullptr, FALSE);
}

void PictureBox::paint()
{
    const platform::win32::PaintDc dc(window_);
    RECT area{};
    GetClientRect(window_, &area);
    // The picture's transparent pixels show the box's own background.
    FillRect(dc.get(), &area, GetSysColorBrush(COLOR_BTNFACE));
    if (picture_)
        picture_->draw(dc.get(), 0, 0, scale_);
}

LRESULT CALLBACK PictureBox::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Sets window_ before CreateWindowExW returns, so messages sent during creation can already
    // use it.
    if (message == WM_NCCREATE) {
        auto* box = static_cast<PictureBox*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        box->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
    }
    auto* box = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT, so a step of the animation does not flicker
    case WM_PAINT:
        if (box) {
            box->paint();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // Later messages then find null and no longer reach the box; window_ keeps its old value.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace trovik::winapp
