// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemCallFaults.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

namespace trovik::test {
namespace {

// Stands in front of the C library's own file calls, so that a test can make a chosen call on a
// chosen path fail, stall or run a callback. Tests put entries into one shared list; a wrapper
// turns its descriptor or name into a path and lets the first entry that fits decide the outcome.
// Where none fits, the real call, found through dlsym, goes ahead. Creations are reported
// separately, through a single watch that openat64 serves. Nothing locks this state, so arm and
// clear it while no other thread is in a wrapped call.
struct Fault {
    Call call;
    std::string pathPart;
    int errorNumber;
    std::int64_t budget;
    std::function<void()> meanwhile = {};
    bool stall = false;
    bool watch = false; // calls meanwhile at every call and fails nothing
};

// Built at first use, so that a wrapped call made during start-up, before this file's globals
// would be ready, still finds a list.
std::vector<Fault>& faults()
{
    static std::vector<Fault> armed;
    return armed;
}

std::function<void(const std::string&, int)>& creationWatch()
{
    static std::function<void(const std::string&, int)> watch;
    return watch;
}

// RTLD_NEXT skips the definition in this object and finds the one behind it; a plain call by name
// would come back to the wrapper and never end. Function must match the C signature exactly, since
// the cast checks nothing.
template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

std::string linkTarget(const std::string& link)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // readlink writes no terminating NUL, so its length alone bounds the text. A link that cannot
    // be read gives an empty path.
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// The kernel keeps this link at the file's present name: a temporary renamed while open is matched
// under its new name from then on.
std::string pathOf(int fd)
{
    return linkTarget("/proc/self/fd/" + std::to_string(fd));
}

std::string pathAt(int folder, const char* name)
{
    // A name relative to the working directory stays as the caller wrote it, so a pathPart that
    // includes the parent folders does not fit it.
    if (name[0] == '/' || folder == AT_FDCWD)
        return name;
    return pathOf(folder) + "/" + name;
}

// The fault for this call on this path, or none; reads and writes spend its budget first.
Fault* match(Call call, const std::string& path)
{
    // The first entry armed wins, even once its budget is spent: a second one for the same call
    // and path is not reached until the list is cleared. An empty pathPart fits every path.
    for (Fault& fault : faults()) {
        if (fault.call == call && path.find(fault.pathPart) != std::string::npos)
            return &fault;
    }
    return nullptr;
}

Fault* matchFd(Call call, int fd)
{
    // With nothing armed, the lookup in /proc is spared.
    return faults().empty() ? nullptr : match(call, pathOf(fd));
}

// How many of length bytes may pass; 0 with errno set means the call fails now.
std::size_t allowance(Fault* fault, std::size_t length)
{
    if (fault == nullptr)
        return length;
    // With a budget of 100, a read of 64 passes whole and leaves 36, the next read of 64 is cut to
    // 36, and the one after that fails with errorNumber.
    if (fault->budget <= 0) {
        errno = fault->errorNumber;
        return 0;
    }
    return std::min<std::size_t>(length, static_cast<std::size_t>(fault->budget));
}

void spend(Fault* fault, ssize_t done)
{
    // Only bytes really moved count: an error or the end of the file leaves the budget as it was.
    if (fault != nullptr && done > 0)
        fault->budget -= done;
}

} // namespace

void armFault(Call call, std::string pathPart, int errorNumber, std::int64_t bytesBefore)
{
    faults().push_back({call, std::move(pathPart), errorNumber, bytesBefore});
}

void armRenameFault(std::string pathPart, int errorNumber, std::function<void()> meanwhile)
{
    faults().push_back({Call::Rename, std::move(pathPart), errorNumber, 0, std::move(meanwhile)});
}

void armReadStall(std::string pathPart, std::int64_t bytesBefore, std::function<void()> stalled)
{
    // Once bytesBefore bytes have been read, each further read hangs until a signal comes; the
    // callback runs at the first of them only.
    faults().push_back({Call::Read, std::move(pathPart), EINTR, bytesBefore, std::move(stalled), true});
}

void watchCalls(Call call, std::string pathPart, std::function<void()> during)
{
    faults().push_back({call, std::move(pathPart), 0, 0, std::move(during), false, true});
}

void watchCreations(std::function<void(const std::string& path, int fd)> created)
{
    // There is one watch, not a list: a new one replaces the last.
    creationWatch() = std::move(created);
}

// Entries do not disarm themselves, so one left behind would also strike the tests that follow in
// this process.
void clearFaults()
{
    faults().clear();
    creationWatch() = {};
}

} // namespace trovik::test

using trovik::test::Call;

namespace {

// A stalled read waits as the system's would, in a call that only a signal ends.
ssize_t stalledRead(trovik::test::Fault& fault)
{
    // Taken out before it runs, so that it happens once and may itself make wrapped calls without
    // being started again.
    if (std::function<void()> stalled = std::exchange(fault.meanwhile, {}))
        stalled();
    ::pause();
    errno = EINTR;
    return -1;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t length)
{
    static const auto next = trovik::test::real<ssize_t (*)(int, void*, size_t)>("read");
    trovik::test::Fault* fault = trovik::test::matchFd(Call::Read, fd);
    const std::size_t allowed = trovik::test::allowance(fault, length);
    // fault is not null here: without one, allowance returns length, which is above 0. A read of 0
    // bytes goes on to the real call even when the budget is spent.
    if (allowed == 0 && length > 0 && fault->stall)
        return stalledRead(*fault);
    if (allowed == 0 && length > 0)
        return -1;
    const ssize_t done = next(fd, buffer, allowed);
    trovik::test::spend(fault, done);
    return done;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t length)
{
    static const auto next = trovik::test::real<ssize_t (*)(int, const void*, size_t)>("write");
    trovik::test::Fault* fault = trovik::test::matchFd(Call::Write, fd);
    // A watch has a budget of 0, so it must be handled before allowance would take it for a spent
    // fault. The callback must not write to a path that fits, or it would enter here again without
    // end.
    if (fault != nullptr && fault->watch) {
        fault->meanwhile();
        return next(fd, buffer, length);
    }
    const std::size_t allowed = trovik::test::allowance(fault, length);
    if (allowed == 0 && length > 0)
        return -1;
    const ssize_t done = next(fd, buffer, allowed);
    trovik::test::spend(fault, done);
    return done;
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length,
                                   unsigned int flags)
{
    static const auto next =
        trovik::test::real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    // One copy is both a read and a write, so faults armed for either side apply. With 50 bytes
    // left to read and 30 to write, 30 pass, and both budgets fall by what was copied.
    trovik::test::Fault* readFault = trovik::test::matchFd(Call::Read, in);
    trovik::test::Fault* writeFault = trovik::test::matchFd(Call::Write, out);
    const std::size_t allowed =
        std::min(trovik::test::allowance(readFault, length), trovik::test::allowance(writeFault, length));
    // The budget is asked again because allowed may be 0 on account of the write side alone, which
    // must fail and not stall.
    if (allowed == 0 && length > 0 && readFault != nullptr && readFault->stall && readFault->budget <= 0)
        return stalledRead(*readFault);
    if (allowed == 0 && length > 0)
        return -1;
    const ssize_t done = next(in, inOffset, out, outOffset, allowed, flags);
    trovik::test::spend(readFault, done);
    trovik::test::spend(writeFault, done);
    return done;
}

namespace {

// Returns 0 when the real sync should go ahead, and -1 with errno set when it should not. A
// descriptor of a folder answers to FolderSync alone, so a test can fail the sync of a folder
// without failing that of the files in it.
int failedSync(int fd)
{
    struct stat info {};
    const bool folder = !trovik::test::faults().empty() && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    if (trovik::test::Fault* fault = trovik::test::matchFd(folder ? Call::FolderSync : Call::Sync, fd)) {
        if (fault->watch) {
            fault->meanwhile();
            return 0;
        }
        errno = fault->errorNumber;
        return -1;
    }
    return 0;
}

int failedRename(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (trovik::test::faults().empty())
        return 0;
    // The source is tried first, then the destination, so a test may name either end of the
    // rename.
    trovik::test::Fault* fault = trovik::test::match(Call::Rename, trovik::test::pathAt(fromFolder, from));
    if (fault == nullptr)
        fault = trovik::test::match(Call::Rename, trovik::test::pathAt(toFolder, to));
    if (fault == nullptr)
        return 0;
    // Copied before the callback, which may change the list and leave fault pointing nowhere.
    // errno is set after it for a like reason: calls made in the callback may overwrite it.
    const int number = fault->errorNumber;
    if (std::function<void()> meanwhile = std::exchange(fault->meanwhile, {}))
        meanwhile();
    errno = number;
    return -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = trovik::test::real<int (*)(int)>("fsync");
    return failedSync(fd) != 0 ? -1 : next(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto next = trovik::test::real<int (*)(int)>("fdatasync");
    return failedSync(fd) != 0 ? -1 : next(fd);
}

extern "C" int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags)
{
    static const auto next = trovik::test::real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    // No budget here: every matching call fails while the entry is armed.
    if (trovik::test::Fault* fault = trovik::test::matchFd(Call::WriteBack, fd)) {
        errno = fault->errorNumber;
        return -1;
    }
    return next(fd, offset, length, flags);
}

namespace {

int watched(int fd, int flags)
{
    // O_CREAT alone decides, so opening a file that already existed is reported too if the flag
    // was given. errno is put back because the callback's own calls may change it after an open
    // that succeeded.
    if (fd >= 0 && (flags & O_CREAT) != 0 && trovik::test::creationWatch()) {
        const int saved = errno;
        trovik::test::creationWatch()(trovik::test::pathOf(fd), fd);
        errno = saved;
    }
    return fd;
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

} // namespace

// The name the headers give openat where files are 64-bit by choice, as in this build.
extern "C" int openat64(int folder, const char* name, int flags, ...)
{
    static const auto next = trovik::test::real<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return watched(next(folder, name, flags, mode), flags);
}

extern "C" int close(int fd)
{
    static const auto next = trovik::test::real<int (*)(int)>("close");
    trovik::test::Fault* fault = trovik::test::matchFd(Call::Close, fd);
    if (fault != nullptr && fault->watch) {
        const int saved = errno;
        fault->meanwhile();
        errno = saved;
    }
    // The descriptor is really closed even when an error is to be reported, as Linux releases it
    // on a failed close; otherwise each fault would leak one. The path had to be looked up
    // earlier, while fd was still open.
    const int number = fault != nullptr ? fault->errorNumber : 0;
    const int result = next(fd);
    if (number == 0)
        return result;
    errno = number;
    return -1;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    static const auto next = trovik::test::real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    // RenameFlags fails only renames with flags, and is matched on the destination alone. This
    // plays a file system that refuses the flags with EINVAL yet takes a plain rename, so a
    // caller's fallback can be tested. Faults for Rename still apply below.
    if (flags != 0 && !trovik::test::faults().empty()) {
        if (trovik::test::Fault* fault = trovik::test::match(Call::RenameFlags, trovik::test::pathAt(toFolder, to))) {
            errno = fault->errorNumber;
            return -1;
        }
    }
    return failedRename(fromFolder, from, toFolder, to) != 0 ? -1 : next(fromFolder, from, toFolder, to, flags);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    static const auto next = trovik::test::real<int (*)(int, const char*, int, const char*)>("renameat");
    return failedRename(fromFolder, from, toFolder, to) != 0 ? -1 : next(fromFolder, from, toFolder, to);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto next = trovik::test::real<int (*)(const char*, const char*)>("rename");
    return failedRename(AT_FDCWD, from, AT_FDCWD, to) != 0 ? -1 : next(from, to);
}

namespace {

// Serves calls with one name or two: other stays null for unlink, while for a link either name may
// fit. The real call is not made when this returns -1, so the files stay untouched.
int failedPathCall(Call call, int folder, const char* name, int otherFolder = AT_FDCWD, const char* other = nullptr)
{
    if (trovik::test::faults().empty())
        return 0;
    trovik::test::Fault* fault = trovik::test::match(call, trovik::test::pathAt(folder, name));
    if (fault == nullptr && other != nullptr)
        fault = trovik::test::match(call, trovik::test::pathAt(otherFolder, other));
    if (fault == nullptr)
        return 0;
    errno = fault->errorNumber;
    return -1;
}

} // namespace

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto next = trovik::test::real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return failedPathCall(Call::Link, fromFolder, from, toFolder, to) != 0 ? -1 : next(fromFolder, from, toFolder, to, flags);
}

extern "C" int link(const char* from, const char* to) noexcept
{
    static const auto next = trovik::test::real<int (*)(const char*, const char*)>("link");
    return failedPathCall(Call::Link, AT_FDCWD, from, AT_FDCWD, to) != 0 ? -1 : next(from, to);
}

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    static const auto next = trovik::test::real<int (*)(int, const char*, int)>("unlinkat");
    return failedPathCall(Call::Unlink, folder, name) != 0 ? -1 : next(folder, name, flags);
}

extern "C" int unlink(const char* name) noexcept
{
    static const auto next = trovik::test::real<int (*)(const char*)>("unlink");
    return failedPathCall(Call::Unlink, AT_FDCWD, name) != 0 ? -1 : next(name);
}
