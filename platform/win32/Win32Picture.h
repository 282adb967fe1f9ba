// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <memory>

namespace trovik::platform::win32 {

// A GIF picture from the program's resources, decoded once and drawn as often as needed; its
// transparent pixels show what is behind it.
class Win32Picture {
public:
    // The RCDATA resource of that number in the module; an empty picture (width and height 0,
    // drawing nothing) when it is missing or not a GIF the system can decode.
    static Win32Picture fromResource(HINSTANCE module, int id);

    Win32Picture();
    Win32Picture(Win32Picture&&) noexcept;
    Win32Picture& operator=(Win32Picture&&) noexcept;
    ~Win32Picture();

    int width() const;
    int height() const;
    bool empty() const { return width() == 0; }

    // Draws the picture with its top-left corner at x, y of the device context, at its own size
    // times scale (the monitor's dots per inch over 96).
    void draw(HDC dc, int x, int y, double scale = 1.0) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

} // namespace trovik::platform::win32
