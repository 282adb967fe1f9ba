// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures from the program's resources, decoded by the system and drawn onto
// memory bitmaps, whose pixels are then read back.
#include "Win32Picture.h"

#include "ResourceIds.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdint>
#include <vector>

using trovik::platform::win32::Win32Picture;

namespace {

constexpr int kUnusable = 99; // an RCDATA resource that begins like a GIF and is none

// A 32-bit top-down bitmap in a memory device context, filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, std::uint32_t rgb) : width_(width), height_(height)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<std::uint32_t*>(bits);
        previous_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < width * height; ++i)
            pixels_[i] = rgb;
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    HDC dc() const { return dc_; }
    // 0xRRGGBB, as the bitmap holds it in memory (blue first), the unused top byte dropped.
    std::uint32_t at(int x, int y) const
    {
        GdiFlush();
        return pixels_[y * width_ + x] & 0xFFFFFF;
    }
    std::vector<std::uint32_t> all() const
    {
        std::vector<std::uint32_t> result;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                result.push_back(at(x, y));
        return result;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

Win32Picture load(int id)
{
    return Win32Picture::fromResource(GetModuleHandleW(nullptr), id);
}

std::vector<std::uint32_t> drawn(int id, std::uint32_t background = kRed)
{
    Canvas canvas(39, 43, background);
    load(id).draw(canvas.dc(), 0, 0);
    return canvas.all();
}

} // namespace

TEST(Win32Picture, TheSevenPicturesDecodeTo39x43)
{
    for (int id : {TROVIK_BUSY_GIF, TROVIK_FRAME_GIF, TROVIK_FRAME_GIF + 1, TROVIK_FRAME_GIF + 2,
             TROVIK_FRAME_GIF + 3, TROVIK_FRAME_GIF + 4, TROVIK_FRAME_GIF + 5}) {
        const Win32Picture picture = load(id);
        EXPECT_FALSE(picture.empty()) << "resource " << id;
        EXPECT_EQ(picture.width(), 39) << "resource " << id;
        EXPECT_EQ(picture.height(), 43) << "resource " << id;
    }
}

// The thread that loads the pictures may have COM already, in either mode.
TEST(Win32Picture, DecodesWhateverTheThreadsComState)
{
    for (DWORD mode : {DWORD(COINIT_APARTMENTTHREADED), DWORD(COINIT_MULTITHREADED)}) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, mode)));
        EXPECT_EQ(load(TROVIK_FRAME_GIF).width(), 39) << "COM mode " << mode;
        EXPECT_EQ(drawn(TROVIK_FRAME_GIF), drawn(TROVIK_BUSY_GIF)) << "COM mode " << mode;
        CoUninitialize();
    }
}

TEST(Win32Picture, SharpFramesAndTheBusyPictureDrawTheSamePixels)
{
    const auto frame0 = drawn(TROVIK_FRAME_GIF);
    EXPECT_EQ(drawn(TROVIK_FRAME_GIF + 1), frame0);
    // The busy picture has a palette of 8 colours, the frames one of 256: the same pixels all
    // the same.
    EXPECT_EQ(drawn(TROVIK_BUSY_GIF), frame0);
}

// Frame k is the picture as k x k blocks aligned at the top left, each of one colour.
TEST(Win32Picture, MosaicFramesAreBlocksOfOneColourAndDifferFromTheSharpOne)
{
    const auto sharp = drawn(TROVIK_FRAME_GIF);
    for (int k = 2; k <= 5; ++k) {
        Canvas canvas(39, 43, kRed);
        load(TROVIK_FRAME_GIF + k).draw(canvas.dc(), 0, 0);
        EXPECT_NE(canvas.all(), sharp) << "frame " << k;
        int mixed = 0;
        for (int y = 0; y < 43; ++y)
            for (int x = 0; x < 39; ++x)
                mixed += canvas.at(x, y) != canvas.at(x - x % k, y - y % k);
        EXPECT_EQ(mixed, 0) << "frame " << k << ": pixels unlike their block's first";
    }
}

TEST(Win32Picture, TransparentPixelsShowTheBackgroundAndOpaqueOnesDoNot)
{
    const auto overRed = drawn(TROVIK_FRAME_GIF, kRed);
    const auto overBlue = drawn(TROVIK_FRAME_GIF, kBlue);
    int transparent = 0, opaque = 0;
    for (std::size_t i = 0; i < overRed.size(); ++i) {
        if (overRed[i] != overBlue[i]) {
            // Palette index 0 lets the background through unchanged; nothing is half covered.
            EXPECT_EQ(overRed[i], kRed) << "pixel " << i;
            EXPECT_EQ(overBlue[i], kBlue) << "pixel " << i;
            ++transparent;
        } else {
            ++opaque;
        }
    }
    // The picture stands on a transparent background: its corner lets the background through.
    EXPECT_EQ(overRed[0], kRed);
    EXPECT_EQ(overBlue[0], kBlue);
    EXPECT_GT(transparent, 100);
    EXPECT_GT(opaque, 100);
}

// At twice the size each pixel becomes a 2 x 2 block, placed where asked, and nothing else is
// touched.
TEST(Win32Picture, ScaledDrawingRepeatsPixelsAtItsPlace)
{
    const auto sharp = drawn(TROVIK_FRAME_GIF + 3, kBlue);
    Canvas canvas(100, 100, kBlue);
    load(TROVIK_FRAME_GIF + 3).draw(canvas.dc(), 5, 7, 2.0);
    int wrong = 0, outside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inPicture = x >= 5 && x < 5 + 78 && y >= 7 && y < 7 + 86;
            if (inPicture)
                wrong += canvas.at(x, y) != sharp[((y - 7) / 2) * 39 + (x - 5) / 2];
            else
                outside += canvas.at(x, y) != kBlue;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(outside, 0);
}

TEST(Win32Picture, AMissingOrUnusableResourceGivesAnEmptyPictureThatDrawsNothing)
{
    // 12345: no resource at all; TROVIK_ICON: a resource, but an icon, not RCDATA.
    for (int id : {12345, int(TROVIK_ICON), kUnusable}) {
        const Win32Picture picture = load(id);
        EXPECT_TRUE(picture.empty()) << "resource " << id;
        EXPECT_EQ(picture.width(), 0) << "resource " << id;
        EXPECT_EQ(picture.height(), 0) << "resource " << id;
        Canvas canvas(39, 43, kRed);
        picture.draw(canvas.dc(), 0, 0);
        EXPECT_EQ(canvas.all(), std::vector<std::uint32_t>(39 * 43, kRed)) << "resource " << id;
    }
    Canvas canvas(39, 43, kRed);
    Win32Picture().draw(canvas.dc(), 0, 0, 3.0);
    EXPECT_EQ(canvas.all(), std::vector<std::uint32_t>(39 * 43, kRed));
}
