// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Picture.h"

#include "GdiHandles.h"

#include <wincodec.h>

#include <cmath>

namespace trovik::platform::win32 {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr()
    {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // The slot a COM call fills. Nothing is released first, so use it only while the pointer is
    // null, or the earlier reference is lost.
    T** put() { return &p_; }

private:
    T* p_ = nullptr;
};

// COM for the length of one decode, on this thread; left alone when the thread already has it
// in another mode, where it serves as it is.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        // Every successful CoInitializeEx, S_FALSE included, must be balanced on this thread.
        // RPC_E_CHANGED_MODE took no reference, so uninitialising then would undo someone else's.
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

} // namespace

struct Win32Picture::Data {
    int width = 0;
    int height = 0;
    UniqueBitmap bitmap; // 32 bits a pixel, premultiplied alpha, top-down
};

Win32Picture Win32Picture::fromResource(HINSTANCE module, int id)
{
    Win32Picture picture;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!found)
        return picture;
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    auto* bytes = loaded ? static_cast<BYTE*>(LockResource(loaded)) : nullptr;
    if (!bytes || size == 0)
        return picture;

    // The system's own GIF decoder, converted to the form AlphaBlend takes: transparent pixels
    // become (0, 0, 0, 0), every other one opaque.
    ComScope com;
    if (!com.usable())
        return picture;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
            reinterpret_cast<void**>(factory.put())))
        || FAILED(factory->CreateStream(stream.put())) || FAILED(stream->InitializeFromMemory(bytes, size))
        || FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad, decoder.put()))
        || FAILED(decoder->GetFrame(0, frame.put())) || FAILED(factory->CreateFormatConverter(converter.put()))
        || FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
            0.0, WICBitmapPaletteTypeCustom))
        || FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 4096 || height > 4096)
        return picture;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    auto data = std::make_unique<Data>();
    data->bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!data->bitmap)
        return picture;
    const UINT stride = width * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(pixels))))
        return picture;
    GdiFlush();
    data->width = static_cast<int>(width);
    data->height = static_cast<int>(height);
    picture.data_ = std::move(data);
    return picture;
}

// These are defaulted here, where Data is complete, because unique_ptr needs the full type to
// delete it.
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

void Win32Picture::draw(HDC dc, int x, int y, double scale) const
{
    if (!data_ || !dc || !(scale > 0.0))
        return;
    const MemoryDc source(dc);
    if (!source.get())
        return;
    const SelectedObject selected(source.get(), data_->bitmap.get());
    // A stretching AlphaBlend repeats pixels (no filtering), so the mosaic frames keep sharp
    // block edges at any scale.
    const int width = static_cast<int>(std::lround(data_->width * scale));
    const int height = static_cast<int>(std::lround(data_->height * scale));
    const BLENDFUNCTION blend {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, width, height, source.get(), 0, 0, data_->width, data_->height, blend);
}

} // namespace trovik::platform::win32
