// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <utility>

namespace trovik::win32 {

// One handle of the system, owned: closed when the object goes or takes another, so a class that
// holds handles in these needs no hand-written moves and no path forgets a close. A close whose
// result matters (the last one of a file that was written) goes through close(), which returns
// the system's error code. Traits give the value that means "none" and the call that closes;
// the handle is kept as a void*, so this header needs none of the system's.
template <typename Traits>
class UniqueHandleOf {
public:
    UniqueHandleOf() = default;
    explicit UniqueHandleOf(void* handle) noexcept : handle_(handle) {}
    ~UniqueHandleOf() { reset(); }
    UniqueHandleOf(UniqueHandleOf&& other) noexcept : handle_(other.release()) {}
    UniqueHandleOf& operator=(UniqueHandleOf&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueHandleOf(const UniqueHandleOf&) = delete;
    UniqueHandleOf& operator=(const UniqueHandleOf&) = delete;

    void* get() const noexcept { return handle_; }
    bool isOpen() const noexcept { return handle_ != Traits::none(); }

    // Hands the handle over without closing it.
    void* release() noexcept { return std::exchange(handle_, Traits::none()); }
    // Closes what it holds, quietly, and holds handle instead.
    void reset(void* handle = Traits::none()) noexcept
    {
        void* const old = std::exchange(handle_, handle);
        if (old != Traits::none() && old != handle)
            Traits::close(old);
    }
    // Closes it and returns 0, or the system's error code; the handle is gone either way.
    unsigned long close() noexcept
    {
        if (!isOpen())
            return 0;
        return Traits::close(release()) ? 0 : Traits::lastError();
    }

private:
    void* handle_ = Traits::none();
};

// What CreateFileW gives: INVALID_HANDLE_VALUE for none, closed by CloseHandle.
struct FileHandleTraits {
    static void* none() noexcept { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }
    static bool close(void* handle) noexcept;
    static unsigned long lastError() noexcept;
};

// What CreateEventW, CreateThread and most other calls give: null for none, closed by CloseHandle.
struct KernelHandleTraits {
    static void* none() noexcept { return nullptr; }
    static bool close(void* handle) noexcept { return FileHandleTraits::close(handle); }
    static unsigned long lastError() noexcept { return FileHandleTraits::lastError(); }
};

// What FindFirstFileW gives: INVALID_HANDLE_VALUE for none, closed by FindClose.
struct FindHandleTraits {
    static void* none() noexcept { return FileHandleTraits::none(); }
    static bool close(void* handle) noexcept;
    static unsigned long lastError() noexcept { return FileHandleTraits::lastError(); }
};

using UniqueFileHandle = UniqueHandleOf<FileHandleTraits>;
using UniqueHandle = UniqueHandleOf<KernelHandleTraits>;
using UniqueFindHandle = UniqueHandleOf<FindHandleTraits>;

} // namespace trovik::win32
