// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32File.h"

#include "NamedPlace.h"
#include "StopRequest.h"
#include "WideName.h"

#include <algorithm>
#include <utility>

#include <windows.h>

namespace trovik::win32 {

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which MinGW's headers do not name.
constexpr DWORD kErrorIsFolder = 336;
// One ReadFile or WriteFile moves at most a DWORD's worth; larger requests go in steps of this.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;
// How long an overlapped write waits before it looks again whether a stop was asked for.
constexpr DWORD kStopCheckMilliseconds = 50;

bool fail(Error& error, DWORD code, Operation operation, const std::string& path)
{
    error = Error{operation, path, static_cast<int>(code)};
    return false;
}

// A name whose attributes cannot be read counts as no folder, so openNamed then keeps the code it
// had.
bool isFolder(const std::wstring& name)
{
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

UniqueFileHandle openNamed(const std::wstring& name, DWORD access, DWORD sharing, DWORD disposition, DWORD flags,
                           DWORD& code)
{
    UniqueFileHandle handle(::CreateFileW(name.c_str(), access, sharing, nullptr, disposition, flags, nullptr));
    if (!handle.isOpen()) {
        code = ::GetLastError();
        // A folder is refused as "access denied", which sends the user looking for permissions.
        if (code == ERROR_ACCESS_DENIED && isFolder(name))
            code = kErrorIsFolder;
    }
    return handle;
}

// Splits a 64-bit offset into the two halves that ReadFile takes: 5000000000 becomes OffsetHigh 1
// and Offset 705032704.
OVERLAPPED at(std::int64_t offset)
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

bool information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return ::GetFileInformationByHandle(handle, &info) != 0;
}

FileIdentity identityOfOpen(const BY_HANDLE_FILE_INFORMATION& info)
{
    return identityFrom(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

// Reads until length bytes are in or the end comes: at offset, or where a stream stands when
// offset is null. Returns how many came, or -1 with the error set.
std::int64_t readUntilEnd(HANDLE handle, const std::int64_t* offset, void* buffer, std::size_t length,
                          const std::string& path, Error& error)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const DWORD ask = static_cast<DWORD>(std::min(length - done, kLargestCall));
        OVERLAPPED where{};
        if (offset != nullptr)
            where = at(*offset + static_cast<std::int64_t>(done));
        DWORD got = 0;
        if (!::ReadFile(handle, bytes + done, ask, &got, offset != nullptr ? &where : nullptr)) {
            const DWORD code = ::GetLastError();
            // A read that starts at or behind the end reports the end as an error of its own; on a
            // stream, so does the writer's end of a pipe closing: that is where the package ends.
            if (code == ERROR_HANDLE_EOF || (offset == nullptr && code == ERROR_BROKEN_PIPE))
                break;
            fail(error, code, Operation::Read, path);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

Win32File Win32File::openForReading(const std::string& path, Error& error)
{
    std::wstring name;
    if (const DWORD code = systemName(path, name)) {
        fail(error, code, Operation::Open, path);
        return {};
    }
    DWORD code = 0;
    UniqueFileHandle handle = openNamed(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, code);
    if (!handle.isOpen()) {
        fail(error, code, Operation::Open, path);
        return {};
    }
    return Win32File(std::move(handle), path);
}

Win32File Win32File::adoptStandard(unsigned long which, const std::string& path, Error& error)
{
    const HANDLE standard = ::GetStdHandle(which);
    HANDLE own = nullptr;
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
        fail(error, ERROR_INVALID_HANDLE, Operation::Open, path);
        return {};
    }
    if (!::DuplicateHandle(::GetCurrentProcess(), standard, ::GetCurrentProcess(), &own, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        fail(error, ::GetLastError(), Operation::Open, path);
        return {};
    }
    Win32File file(UniqueFileHandle(own), path);
    file.stream_ = true;
    return file;
}

unsigned long Win32File::type() const
{
    return ::GetFileType(handle_.get());
}

Win32File Win32File::createNew(const std::wstring& name, const std::string& path, bool hidden, Error& error)
{
    DWORD code = 0;
    UniqueFileHandle handle = openNamed(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW,
                                        hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL, code);
    if (!handle.isOpen()) {
        fail(error, code, Operation::Create, path);
        return {};
    }
    return Win32File(std::move(handle), path);
}

Win32File Win32File::openExistingForWriting(const std::wstring& name, const std::string& path, Error& error)
{
    DWORD code = 0;
    UniqueFileHandle handle = openNamed(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, code);
    if (!handle.isOpen()) {
        fail(error, code, Operation::Open, path);
        return {};
    }
    return Win32File(std::move(handle), path, true);
}

bool Win32File::setPosition(std::int64_t offset, Error& error)
{
    if (offset < 0)
        return fail(error, ERROR_NEGATIVE_SEEK, Operation::SetPosition, path_);
    position_ = offset;
    return true;
}

std::int64_t Win32File::read(void* buffer, std::size_t length, Error& error)
{
    if (stream_)
        return readUntilEnd(handle_.get(), nullptr, buffer, length, path_, error);
    const std::int64_t got = readAt(position_, buffer, length, error);
    if (got > 0)
        position_ += got;
    return got;
}

std::int64_t Win32File::readAt(std::int64_t offset, void* buffer, std::size_t length, Error& error)
{
    return readUntilEnd(handle_.get(), &offset, buffer, length, path_, error);
}

bool Win32File::writeAll(const void* buffer, std::size_t length, Error& error)
{
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        // The rest of a write that a stop came in the middle of is left unwritten.
        if (done > 0 && stopRequested() != 0)
            return fail(error, ERROR_OPERATION_ABORTED, Operation::Write, path_);
        const DWORD ask = static_cast<DWORD>(std::min(length - done, kLargestCall));
        DWORD put = 0;
        if (overlapped_) {
            if (!writeOverlapped(bytes + done, ask, put, error))
                return false;
        } else if (!::WriteFile(handle_.get(), bytes + done, ask, &put, nullptr)) {
            return fail(error, ::GetLastError(), Operation::Write, path_);
        }
        if (put == 0)
            return fail(error, ERROR_WRITE_FAULT, Operation::Write, path_);
        done += put;
    }
    return true;
}

// A pipe whose reader stopped reading holds a write back for as long as it likes, and Ctrl+C must
// still end the run: the write waits in slices and is cancelled once a stop was asked for,
// whichever thread asked.
bool Win32File::writeOverlapped(const void* buffer, unsigned long length, unsigned long& put, Error& error)
{
    if (!writeDone_.isOpen()) {
        writeDone_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!writeDone_.isOpen())
            return fail(error, ::GetLastError(), Operation::Write, path_);
    }
    OVERLAPPED where = at(written_);
    where.hEvent = writeDone_.get();
    if (!::WriteFile(handle_.get(), buffer, length, nullptr, &where)) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING)
            return fail(error, code, Operation::Write, path_);
        while (::WaitForSingleObject(where.hEvent, kStopCheckMilliseconds) == WAIT_TIMEOUT) {
            if (stopRequested() != 0) {
                ::CancelIoEx(handle_.get(), &where);
                break;
            }
        }
    }
    // Waits for the end of the write, which a cancel makes come at once.
    DWORD moved = 0;
    if (!::GetOverlappedResult(handle_.get(), &where, &moved, TRUE))
        return fail(error, ::GetLastError(), Operation::Write, path_);
    put = moved;
    written_ += moved;
    return true;
}

std::int64_t Win32File::length(Error& error)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_.get(), &size)) {
        fail(error, ::GetLastError(), Operation::GetLength, path_);
        return -1;
    }
    return size.QuadPart;
}

bool Win32File::status(FileStatus& status, Error& error) const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information(handle_.get(), info))
        return fail(error, ::GetLastError(), Operation::GetStatus, path_);
    status = FileStatus{};
    status.length = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    status.writeSeconds = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32)
                                                    | info.ftLastWriteTime.dwLowDateTime);
    status.identity = identityOfOpen(info);
    return true;
}

bool Win32File::isSameFileAs(const Win32File& other) const
{
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION theirs{};
    return isOpen() && other.isOpen() && information(handle_.get(), mine) && information(other.handle_.get(), theirs)
        && identityOfOpen(mine) == identityOfOpen(theirs);
}

bool Win32File::sync(Error& error)
{
    if (!::FlushFileBuffers(handle_.get()))
        return fail(error, ::GetLastError(), Operation::Write, path_);
    return true;
}

bool Win32File::close(Error& error)
{
    if (const DWORD code = handle_.close())
        return fail(error, code, Operation::Close, path_);
    return true;
}

} // namespace trovik::win32
