// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace trovik {

// One open file of a run, owned: the destructor closes it. Every operation reports a failure as an
// Error with the operation, the file's name and the system's code. Offsets are 64-bit. A call that
// a signal interrupts is made again, unless the program has been asked to stop (StopRequest.h):
// then it fails with EINTR, so that a write to a stalled pipe cannot hold a stop back.
//
// What is written is handed to the disk as it goes: each half mebibyte is started on its way at
// once, a write waits while more than a few mebibytes are still on their way, and every 16 MiB
// the data is synced, so that the sync at the end of a run is short, however large the file.
class BinaryFile {
public:
    BinaryFile() = default;

    // Opens an existing file for reading; never creates one. A folder is refused.
    static BinaryFile openForReading(const std::string& path, Error& error);
    // Opens a file for writing from its first byte, creating it or cutting an existing one to nothing.
    static BinaryFile openForWriting(const std::string& path, Error& error);
    // Opens a duplicate of a descriptor of this process (standard input) for reading from where it
    // stands; path is the name its messages give. A folder is refused.
    static BinaryFile adoptForReading(int descriptor, const std::string& path, Error& error);
    // Takes over a descriptor open for writing; path is the name its messages give.
    static BinaryFile adoptForWriting(UniqueFd fd, std::string path)
    {
        return BinaryFile(std::move(fd), std::move(path));
    }

    bool isOpen() const { return fd_.isOpen(); }
    const std::string& path() const { return path_; }
    int descriptor() const { return fd_.get(); }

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
    // Bytes written that are not yet known to be on the disk (0 where the file has no such
    // notion, a pipe or a terminal).
    std::int64_t pendingWriteBack() const { return writeBack_.on ? writeBack_.written - writeBack_.waited : 0; }
    // Waits until up to slice more of those bytes are on the disk, so that a caller can do other
    // things between slices. Returns false with error set when the disk reports a failure.
    bool waitForWriteBack(std::int64_t slice, Error& error);
    // Asks the system to put what was written on the disk, and reports what it says.
    bool sync(Error& error);
    // Closes the file and reports what the system says (a late write failure shows up here).
    bool close(Error& error);

private:
    BinaryFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    std::int64_t copyThroughBuffer(BinaryFile& target, std::size_t length, Error& error);
    // The kernel copy from a pipe; kNotSpliced where the two cannot be spliced.
    static constexpr std::int64_t kNotSpliced = -2;
    std::int64_t spliceTo(BinaryFile& target, std::size_t length, Error& error);
    void wrote(std::size_t length);
    void adviseWriteBack(std::int64_t from, std::int64_t length, unsigned flags);

    UniqueFd fd_;
    std::string path_;
    // Write-back of what was written, as offsets in the file: written up to written, handed to
    // the disk up to started, known to be there up to waited, its data synced up to synced.
    struct WriteBack {
        bool on = true;
        bool placed = false; // the offsets are known once the first write is done
        std::int64_t written = 0;
        std::int64_t started = 0;
        std::int64_t waited = 0;
        std::int64_t synced = 0;
        int failure = 0; // what the disk reported meanwhile, for the sync to tell
    };
    WriteBack writeBack_;
};

} // namespace trovik
