// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Picture.h"

// Placeholder until the decoder lands: every picture is empty.
namespace trovik::platform::win32 {

struct Win32Picture::Data {
    int width = 0;
    int height = 0;
};

Win32Picture Win32Picture::fromResource(HINSTANCE, int)
{
    return {};
}

Win32Picture::Win32Picture() = default;
Win32Picture::Win32Picture(Win32Picture&&) noexcept = default;
Win32Picture& Win32Picture::operator=(Win32Picture&&) noexcept = default;
Win32Picture::~Win32Picture() = default;

int Win32Picture::width() const
{
    return data_ ? data_->width : 0;
}

int Win32Picture::height() const
{
    return data_ ? data_->height : 0;
}

void Win32Picture::draw(HDC, int, int, double) const {}

} // namespace trovik::platform::win32
