// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "UniqueHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace trovik::win32 {

// One open file of a run, owned: the destructor closes it. Every operation reports a failure as an
// Error with the operation, the file's name and the Win32 code. Names are UTF-8. Offsets are
// 64-bit. Once the program has been asked to stop (StopRequest.h), a write gives up with
// ERROR_OPERATION_ABORTED instead of going on, also one that waits on a pipe whose reader has
// stopped reading.
class Win32File {
public:
    Win32File() = default;

    // Opens an existing file for reading. Others may read it meanwhile, but no one may write it,
    // delete it or rename it while it is open; one that someone is writing now is refused.
    static Win32File openForReading(const std::string& path, Error& error);
    // Creates a file that must not exist yet (CREATE_NEW), for writing. Others may read it
    // meanwhile, but neither write, delete nor rename it, so that a second run cannot take it over.
    // name is in the system's form (systemName); path is the name that messages give.
    static Win32File createNew(const std::wstring& name, const std::string& path, bool hidden, Error& error);
    // Opens an existing file or device (NUL, a named pipe) for writing, without cutting it. Its
    // writes are overlapped, so that a stop can end one that does not progress.
    static Win32File openExistingForWriting(const std::wstring& name, const std::string& path, Error& error);

    // Opens a duplicate of one of the process's standard handles (STD_INPUT_HANDLE or
    // STD_OUTPUT_HANDLE), used from where it stands: reads and writes go through its own file
    // pointer, and a pipe whose writer has gone reads as ended. path is the name messages give.
    static Win32File adoptStandard(unsigned long which, const std::string& path, Error& error);

    bool isOpen() const { return handle_.isOpen(); }
    // From now on reads go through the handle's own file pointer, as for a standard handle.
    void readAsStream() { stream_ = true; }
    // FILE_TYPE_DISK, FILE_TYPE_CHAR (a console, NUL), FILE_TYPE_PIPE.
    unsigned long type() const;
    const std::string& path() const { return path_; }
    void* handle() const { return handle_.get(); }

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
    Win32File(UniqueFileHandle handle, std::string path, bool overlapped = false)
        : handle_(std::move(handle)), path_(std::move(path)), overlapped_(overlapped)
    {
    }
    bool writeOverlapped(const void* buffer, unsigned long length, unsigned long& put, Error& error);

    UniqueFileHandle handle_;
    std::string path_;
    std::int64_t position_ = 0;
    // Opened for overlapped writes, which go to written_ (a pipe or a device ignores it) and
    // signal writeDone_.
    bool overlapped_ = false;
    // A standard handle, read through its own file pointer.
    bool stream_ = false;
    std::int64_t written_ = 0;
    UniqueHandle writeDone_;
};

} // namespace trovik::win32
