// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Win32Picture.h>

#include <windows.h>

#include <string>
#include <string_view>

namespace trovik::winapp {

// A borderless picture box: draws its picture at its top-left corner on the button-face colour
// and carries a free text tag that is never shown. It keeps its own size; the picture is one
// that the window holds for as long as the box lives.
class PictureBox {
public:
    static void registerClass(HINSTANCE module);

    void create(HWND parent, int id, bool visible, HINSTANCE module);
    HWND window() const { return window_; }

    const platform::win32::Win32Picture* picture() const { return picture_; }
    void setPicture(const platform::win32::Win32Picture* picture);
    // The monitor's dots per inch over 96, at which the picture is drawn.
    void setScale(double scale);

    const std::u16string& tag() const { return tag_; }
    void setTag(std::u16string_view tag) { tag_ = tag; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint();

    HWND window_ = nullptr;
    const platform::win32::Win32Picture* picture_ = nullptr;
    double scale_ = 1.0;
    std::u16string tag_;
};

} // namespace trovik::winapp
