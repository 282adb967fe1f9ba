// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinaryFile.h"

#include "StopRequest.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

// Write-back goes in pieces of this size; a write waits while more than kWriteBackLag bytes are on
// their way, which on a slow stick is a fraction of a second of its work. Every kDataSyncPiece
// bytes the file's data is synced as well: the file system then records the new blocks a little at
// a time, where one sync at the end was seen to take a second for a gigabyte on ext4.
constexpr std::int64_t kWriteBackPiece = std::int64_t(512) << 10;
constexpr std::int64_t kWriteBackLag = std::int64_t(8) << 20;
constexpr std::int64_t kDataSyncPiece = std::int64_t(16) << 20;

// An interrupted call is made again, except when a signal asked the program to stop.
bool retryAfter(int number)
{
    return number == EINTR && stopRequested() == 0;
}

bool fail(Error& error, int number, Operation operation, const std::string& path)
{
    error = Error{operation, path, number};
    return false;
}

// Only a write can run out of room, so these name the target; any other failure of the kernel copy
// is left to the plain read and write, which tell which side failed.
bool isTargetFailure(int number)
{
    return number == ENOSPC || number == EDQUOT || number == EFBIG;
}

// Opening a named pipe waits for its other end, which would freeze the window with no way out;
// the open itself must not wait, and the reads and writes after it block as usual.
UniqueFd openWithoutWaiting(const std::string& path, int flags, mode_t mode = 0)
{
    // The system would stop at a NUL and open another file than the one named.
    if (path.find('\0') != std::string::npos) {
        errno = EINVAL;
        return {};
    }
    UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
    if (fd.isOpen() && ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
        const int number = errno;
        fd.reset();
        errno = number;
    }
    return fd;
}

} // namespace

BinaryFile BinaryFile::openForReading(const std::string& path, Error& error)
{
    UniqueFd fd = openWithoutWaiting(path, O_RDONLY);
    if (!fd.isOpen()) {
        fail(error, errno, Operation::Open, path);
        return {};
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        fail(error, errno, Operation::Open, path);
        return {};
    }
    // Linux opens a folder for reading without complaint; say so now rather than at the first read.
    if (S_ISDIR(info.st_mode)) {
        fail(error, EISDIR, Operation::Open, path);
        return {};
    }
    return BinaryFile(std::move(fd), path);
}

BinaryFile BinaryFile::adoptForReading(int descriptor, const std::string& path, Error& error)
{
    UniqueFd fd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    struct stat info {};
    if (!fd.isOpen() || ::fstat(fd.get(), &info) != 0) {
        fail(error, errno, Operation::Open, path);
        return {};
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (S_ISDIR(info.st_mode) || (flags & O_ACCMODE) == O_WRONLY) {
        fail(error, S_ISDIR(info.st_mode) ? EISDIR : EBADF, Operation::Open, path);
        return {};
    }
    return BinaryFile(std::move(fd), path);
}

BinaryFile BinaryFile::openForWriting(const std::string& path, Error& error)
{
    UniqueFd fd = openWithoutWaiting(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd.isOpen()) {
        fail(error, errno, Operation::Open, path);
        return {};
    }
    return BinaryFile(std::move(fd), path);
}

bool BinaryFile::setPosition(std::int64_t offset, Error& error)
{
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(error, errno, Operation::SetPosition, path_);
    return true;
}

std::int64_t BinaryFile::read(void* buffer, std::size_t length, Error& error)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd_.get(), bytes + done, length - done);
        if (got < 0) {
            if (retryAfter(errno))
                continue;
            fail(error, errno, Operation::Read, path_);
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

bool BinaryFile::writeAll(const void* buffer, std::size_t length, Error& error)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        // A signal that cut a write to a pipe short leaves the rest unwritten when it asked to stop.
        if (done > 0 && stopRequested() != 0)
            return fail(error, EINTR, Operation::Write, path_);
        const ssize_t put = ::write(fd_.get(), bytes + done, length - done);
        if (put < 0) {
            if (retryAfter(errno))
                continue;
            return fail(error, errno, Operation::Write, path_);
        }
        done += static_cast<std::size_t>(put);
        wrote(static_cast<std::size_t>(put));
    }
    return true;
}

std::int64_t BinaryFile::length(Error& error)
{
    const off_t position = ::lseek(fd_.get(), 0, SEEK_CUR);
    const off_t end = position < 0 ? -1 : ::lseek(fd_.get(), 0, SEEK_END);
    if (end < 0 || ::lseek(fd_.get(), position, SEEK_SET) < 0) {
        fail(error, errno, Operation::GetLength, path_);
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t BinaryFile::copyTo(BinaryFile& target, std::size_t length, Error& error)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t moved = ::copy_file_range(fd_.get(), nullptr, target.fd_.get(), nullptr, length - done, 0);
        if (moved < 0) {
            if (retryAfter(errno))
                continue;
            if (errno == EINTR) {
                fail(error, errno, Operation::Write, target.path_);
                return -1;
            }
            if (isTargetFailure(errno)) {
                fail(error, errno, Operation::Write, target.path_);
                return -1;
            }
            // A pipe (a package read once) hands its pages to the file without a pass through
            // memory here; where that is not supported either (another file system, a device such
            // as /dev/full, an old kernel, a target opened to append), the plain copy does the
            // rest and names any real failure.
            std::int64_t rest = errno == EINVAL ? spliceTo(target, length - done, error) : kNotSpliced;
            if (rest == kNotSpliced)
                rest = copyThroughBuffer(target, length - done, error);
            return rest < 0 ? -1 : static_cast<std::int64_t>(done) + rest;
        }
        if (moved == 0)
            break;
        done += static_cast<std::size_t>(moved);
        target.wrote(static_cast<std::size_t>(moved));
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t BinaryFile::spliceTo(BinaryFile& target, std::size_t length, Error& error)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t moved = ::splice(fd_.get(), nullptr, target.fd_.get(), nullptr, length - done, SPLICE_F_MOVE);
        if (moved < 0) {
            if (retryAfter(errno))
                continue;
            if (errno == EINVAL && done == 0)
                return kNotSpliced;
            const bool ofTarget = isTargetFailure(errno) || errno == EPIPE || errno == EINTR;
            fail(error, errno, ofTarget ? Operation::Write : Operation::Read, ofTarget ? target.path_ : path_);
            return -1;
        }
        if (moved == 0)
            break;
        done += static_cast<std::size_t>(moved);
        target.wrote(static_cast<std::size_t>(moved));
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t BinaryFile::copyThroughBuffer(BinaryFile& target, std::size_t length, Error& error)
{
    // Large ranges go through a larger buffer, as cp's does; a step of one 8 KiB block needs none.
    constexpr std::size_t kSmall = 8192;
    constexpr std::size_t kLarge = 128 * 1024;
    unsigned char small[kSmall];
    std::vector<unsigned char> large(length > kSmall ? kLarge : 0);
    unsigned char* const buffer = large.empty() ? small : large.data();
    const std::size_t capacity = large.empty() ? kSmall : kLarge;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t ask = std::min(capacity, length - done);
        const std::int64_t got = read(buffer, ask, error);
        if (got < 0)
            return -1;
        if (got > 0 && !target.writeAll(buffer, static_cast<std::size_t>(got), error))
            return -1;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < ask)
            break;
    }
    return static_cast<std::int64_t>(done);
}

bool BinaryFile::isSameFileAs(const BinaryFile& other) const
{
    struct stat mine {};
    struct stat theirs {};
    return fd_.isOpen() && other.fd_.isOpen() && ::fstat(fd_.get(), &mine) == 0
        && ::fstat(other.fd_.get(), &theirs) == 0
        && mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// Starts the write-back of each whole piece written since the last, and waits for the oldest
// pieces while too much is on its way. A file that the system does not write back this way (a
// pipe, a terminal) is left alone from then on; a failure of the disk is kept for the sync to
// report, as the system tells it only once.
void BinaryFile::wrote(std::size_t length)
{
    WriteBack& back = writeBack_;
    if (!back.on)
        return;
    if (!back.placed) {
        const off_t end = ::lseek(fd_.get(), 0, SEEK_CUR);
        back.on = end >= 0;
        back.placed = true;
        back.written = back.started = back.waited = back.synced = end - static_cast<off_t>(length);
    }
    back.written += static_cast<std::int64_t>(length);
    while (back.on && back.written - back.started >= kWriteBackPiece) {
        adviseWriteBack(back.started, kWriteBackPiece, SYNC_FILE_RANGE_WRITE);
        back.started += kWriteBackPiece;
        if (back.started - back.waited > kWriteBackLag) {
            adviseWriteBack(back.waited, kWriteBackPiece, SYNC_FILE_RANGE_WAIT_BEFORE);
            back.waited += kWriteBackPiece;
        }
    }
    if (back.on && back.written - back.synced >= kDataSyncPiece) {
        back.synced = back.written;
        if (::fdatasync(fd_.get()) == 0)
            back.waited = back.started = back.written;
        else if (errno == EINVAL)
            back.on = false;
        else if (errno != EINTR && back.failure == 0)
            back.failure = errno;
    }
}

void BinaryFile::adviseWriteBack(std::int64_t from, std::int64_t length, unsigned flags)
{
    if (!writeBack_.on || ::sync_file_range(fd_.get(), from, length, flags) == 0)
        return;
    if (errno == ESPIPE || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        writeBack_.on = false;
    else if (errno != EINTR && writeBack_.failure == 0)
        writeBack_.failure = errno;
}

bool BinaryFile::waitForWriteBack(std::int64_t slice, Error& error)
{
    WriteBack& back = writeBack_;
    if (back.on && back.waited < back.written) {
        const std::int64_t length = std::min(slice, back.written - back.waited);
        // Also writes what is not on its way yet (the tail after the last whole piece).
        adviseWriteBack(back.waited, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        back.waited += length;
        back.started = std::max(back.started, back.waited);
    }
    if (back.failure != 0)
        return fail(error, back.failure, Operation::Write, path_);
    return true;
}

bool BinaryFile::sync(Error& error)
{
    if (writeBack_.failure != 0)
        return fail(error, writeBack_.failure, Operation::Write, path_);
    while (::fsync(fd_.get()) != 0) {
        if (!retryAfter(errno))
            return fail(error, errno, Operation::Write, path_);
    }
    return true;
}

bool BinaryFile::close(Error& error)
{
    // An interrupted close may have left the last writes unflushed (NFS, FUSE): no success either.
    if (const int number = fd_.close(); number != 0)
        return fail(error, number, Operation::Close, path_);
    return true;
}

} // namespace trovik
