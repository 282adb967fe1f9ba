// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace trovik {

// One open file of a run, owned: the destructor closes it. Every operation reports a failure as an
// Error whose description names the file and the system's reason. Offsets are 64-bit.
class BinaryFile {
public:
    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens an existing file for reading; never creates one. A folder is refused.
    static BinaryFile openForReading(const std::string& path, Error& error);
    // Opens a file for writing from its first byte, creating it or cutting an existing one to nothing.
    static BinaryFile openForWriting(const std::string& path, Error& error);
    // Takes over a descriptor open for writing; path is the name its messages give.
    static BinaryFile adoptForWriting(int fd, std::string path) { return BinaryFile(fd, std::move(path)); }

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    int descriptor() const { return fd_; }

    bool setPosition(std::int64_t offset, Error& error);
    // Reads up to length bytes; fewer only where the file ends. Returns the count, or -1 on failure.
    std::int64_t read(void* buffer, std::size_t length, Error& error);
    bool writeAll(const void* buffer, std::size_t length, Error& error);
    // Length of the file now, taken by seeking to its end (a block device has no length of its own
    // in its status), or -1 on failure. The position stays where it was.
    std::int64_t length(Error& error);
    // Moves up to length bytes from this file's position to the end of what was written to target.
    // Returns the count moved (fewer only where this file ends), or -1 on failure.
    std::int64_t copyTo(BinaryFile& target, std::size_t length, Error& error);
    // True when both are open on one file (same device and inode), however they were named.
    bool isSameFileAs(const BinaryFile& other) const;
    // Asks the system to put what was written on the disk, and reports what it says.
    bool sync(Error& error);
    // Closes the file and reports what the system says (a late write failure shows up here).
    bool close(Error& error);

private:
    BinaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    std::int64_t copyThroughBuffer(BinaryFile& target, std::size_t length, Error& error);

    int fd_ = -1;
    std::string path_;
};

} // namespace trovik
