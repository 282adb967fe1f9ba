// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace trovik::win32 {

// One open file of a run, owned: the destructor closes it. Every operation reports a failure as an
// Error whose number is the Win32 code and whose description names the file and the system's
// reason. Names are UTF-8. Offsets are 64-bit.
class Win32File {
public:
    Win32File() = default;
    ~Win32File();
    Win32File(Win32File&& other) noexcept;
    Win32File& operator=(Win32File&& other) noexcept;
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    // Opens an existing file for reading. Others may read it meanwhile, but no one may write it,
    // delete it or rename it while it is open; one that someone is writing now is refused.
    static Win32File openForReading(const std::string& path, Error& error);
    // Creates a file that must not exist yet (CREATE_NEW), for writing. Others may read it
    // meanwhile, but neither write, delete nor rename it, so that a second run cannot take it over.
    // name is in the system's form (systemName); path is the name that messages give.
    static Win32File createNew(const std::wstring& name, const std::string& path, bool hidden, Error& error);
    // Opens an existing file or device (NUL, a named pipe) for writing, without cutting it.
    static Win32File openExistingForWriting(const std::wstring& name, const std::string& path, Error& error);

    bool isOpen() const;
    const std::string& path() const { return path_; }
    void* handle() const { return handle_; }

    // Reads go to this offset; writes always go behind what was written before.
    bool setPosition(std::int64_t offset, Error& error);
    // Reads up to length bytes at the position and moves it on; fewer only where the file ends.
    // Returns the count, or -1 on failure.
    std::int64_t read(void* buffer, std::size_t length, Error& error);
    // The same at the given offset, leaving the position alone.
    std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t length, Error& error);
    bool writeAll(const void* buffer, std::size_t length, Error& error);
    std::int64_t length(Error& error);
    // Length, last write (in 100 ns steps since 1601, a FILETIME) and identity.
    bool status(FileStatus& status, Error& error) const;
    // True when both are open on one file, however they were named.
    bool isSameFileAs(const Win32File& other) const;
    // Puts what was written on the disk (FlushFileBuffers), and reports what the system says.
    bool sync(Error& error);
    bool close(Error& error);

private:
    Win32File(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_ = invalidHandle();
    std::string path_;
    std::int64_t position_ = 0;

    static void* invalidHandle() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); }
};

} // namespace trovik::win32
