// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include "RunNames.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

constexpr const char* kSource = "trovik.OutputFile";

Error failure(int number, const char* action, const std::string& path, const std::string& reason)
{
    return fileError(number, kSource, action, path, reason);
}

Error systemFailure(int number, const char* action, const std::string& path)
{
    return failure(number, action, path, std::strerror(number));
}

Error packageAtHiddenName(const std::string& path, const std::string& hidden)
{
    return failure(kErrorOutputClash, "cannot write", path,
                   "the package is at \"" + hidden + "\", the name this output is written under until it is complete");
}

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

bool isKept(const std::optional<FileIdentity>& keep, const struct stat& info)
{
    return keep && *keep == identityOf(info);
}

// Makes the temporary anew, exclusively, and locks it. One that is there already and unlocked
// was left by a run that was killed: it is removed. One that is locked belongs to a run now.
// number is kErrorOutputBusy only for that lock, and kErrorOutputClash when the name holds keep.
int createTemporary(int folder, const std::string& name, mode_t mode, const std::optional<FileIdentity>& keep,
                    int& lock, int& number)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (lock >= 0)
                    return fd;
                number = errno;
                ::unlinkat(folder, name.c_str(), 0);
                ::close(fd);
                return -1;
            }
            // Another run took it for a left-over between its creation and the lock, and removes it.
            ::close(fd);
            continue;
        }
        if (errno != EEXIST) {
            number = errno;
            return -1;
        }
        int old = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (old < 0) {
            if (errno == ENOENT)
                continue;
            number = errno == ELOOP ? EEXIST : errno;
            return -1;
        }
        struct stat opened {};
        if (::fstat(old, &opened) != 0 || !S_ISREG(opened.st_mode) || isKept(keep, opened)) {
            number = isKept(keep, opened) ? kErrorOutputClash : EEXIST;
            ::close(old);
            return -1;
        }
        if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
            ::close(old);
            number = kErrorOutputBusy;
            return -1;
        }
        struct stat named {};
        const bool stillThere = ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && identityOf(opened) == identityOf(named);
        if (stillThere && ::unlinkat(folder, name.c_str(), 0) != 0) {
            number = errno;
            ::close(old);
            return -1;
        }
        ::close(old);
    }
    number = kErrorOutputBusy;
    return -1;
}

// Renames from to a name that holds nothing, never over a file. Fails with EEXIST when to is
// taken. Where the file system cannot refuse a replacement by itself, a hard link does it, and
// without hard links an empty file made exclusively holds the name for the rename.
bool renameToFreeName(int folder, const std::string& from, const std::string& to, int& number)
{
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        number = errno;
        return false;
    }
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
        ::unlinkat(folder, from.c_str(), 0);
        return true;
    }
    if (errno == EEXIST || errno == ENOENT || errno == ENAMETOOLONG) {
        number = errno;
        return false;
    }
    const int holder = ::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (holder < 0) {
        number = errno;
        return false;
    }
    ::close(holder);
    if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0)
        return true;
    number = errno;
    ::unlinkat(folder, to.c_str(), 0);
    return false;
}

} // namespace

OutputFile::~OutputFile()
{
    if (state_ == State::Writing || state_ == State::Finished)
        discard();
    release();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
{
    *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        if (state_ == State::Writing || state_ == State::Finished)
            discard();
        release();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        folder_ = std::move(other.folder_);
        targetName_ = std::move(other.targetName_);
        tempName_ = std::move(other.tempName_);
        backupName_ = std::move(other.backupName_);
        keep_ = std::move(other.keep_);
        warning_ = std::move(other.warning_);
        folderFd_ = std::exchange(other.folderFd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        olderFd_ = std::exchange(other.olderFd_, -1);
        older_ = std::move(other.older_);
        state_ = std::exchange(other.state_, State::Closed);
    }
    return *this;
}

OutputFile OutputFile::open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    OutputFile output;
    output.path_ = path;
    output.keep_ = keep;
    NamedPlace target;
    int number = 0;
    // A path the system would cut at a NUL, or one it cannot take apart, goes the direct way,
    // which refuses it with the system's reason.
    const bool plainName = path.find('\0') == std::string::npos && !path.empty() && path.back() != '/';
    if (plainName && !locateName(path, target, number)) {
        error = number == kErrorForeignSymlink
            ? failure(number, "cannot open", path,
                      "it is a symlink of another user in a folder that everyone may write to; it is not followed")
            : systemFailure(number, "cannot open", path);
        return {};
    }
    if (plainName && target.descriptor >= 0) {
        // Written through the descriptor from where it stands: a shell's ">>" appends, and nothing
        // is cut or renamed.
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        number = flags < 0 ? errno : (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
        const int fd = number == 0 ? ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0) {
            error = systemFailure(number == 0 ? errno : number, "cannot open", path);
            return {};
        }
        output.file_ = BinaryFile::adoptForWriting(fd, path);
        output.state_ = State::Direct;
        return output;
    }
    // What the kernel finds under the name must be what was followed to; a link of /proc that
    // names no place in a folder (another process's descriptor) is written directly, as is
    // anything that is not a plain file.
    struct stat named {};
    const bool present = plainName && ::stat(path.c_str(), &named) == 0;
    const bool placed = target.exists
        ? present && S_ISREG(target.info.st_mode) && identityOf(target.info) == identityOf(named)
        : !present;
    if (!plainName || !placed || target.name == "." || target.name == "..") {
        output.file_ = BinaryFile::openForWriting(path, error);
        if (!output.file_.isOpen())
            return {};
        output.state_ = State::Direct;
        return output;
    }

    output.folderFd_ = ::open(target.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (output.folderFd_ < 0) {
        error = systemFailure(errno, "cannot open", path);
        return {};
    }
    // Writing aside must not let a run replace a file that it could not have written to.
    if (target.exists && ::faccessat(output.folderFd_, target.name.c_str(), W_OK, AT_EACCESS) != 0) {
        error = systemFailure(errno, "cannot open", path);
        return {};
    }
    output.folder_ = target.folder;
    output.targetName_ = target.name;
    output.tempName_ = temporaryName(target.name);
    output.backupName_ = olderName(target.name);
    struct stat backup {};
    if (::fstatat(output.folderFd_, output.backupName_.c_str(), &backup, AT_SYMLINK_NOFOLLOW) == 0
        && isKept(keep, backup)) {
        error = packageAtHiddenName(path, output.pathInFolder(output.backupName_));
        return {};
    }
    const int fd = createTemporary(
        output.folderFd_, output.tempName_, target.exists ? 0600 : 0666, keep, output.lockFd_, number);
    if (fd < 0) {
        error = number == kErrorOutputBusy
            ? failure(number, "cannot write", path, "another run is writing this file at this moment")
            : number == kErrorOutputClash ? packageAtHiddenName(path, output.pathInFolder(output.tempName_))
                                          : systemFailure(number, "cannot create the new file for", path);
        return {};
    }
    output.file_ = BinaryFile::adoptForWriting(fd, path);
    output.state_ = State::Writing;
    if (target.exists) {
        // The replacement keeps the owner and the group where the caller may give them, each on
        // its own: a member of the file's group keeps the group for everyone who shared it.
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            error = systemFailure(errno, "cannot create the new file for", path);
            return {};
        }
        const uid_t owner = target.info.st_uid;
        const gid_t group = target.info.st_gid;
        bool ownerKept = mine.st_uid == owner;
        bool groupKept = mine.st_gid == group;
        if ((!ownerKept || !groupKept)
            && ::fchown(fd, ownerKept ? static_cast<uid_t>(-1) : owner, groupKept ? static_cast<gid_t>(-1) : group)
                == 0) {
            ownerKept = groupKept = true;
        } else if (!groupKept && ::fchown(fd, static_cast<uid_t>(-1), group) == 0) {
            groupKept = true;
        }
        // The set-ID bits of someone else's file are not for a file of the caller's.
        mode_t mode = target.info.st_mode & 07777;
        if (!ownerKept)
            mode &= ~static_cast<mode_t>(S_ISUID);
        if (!groupKept)
            mode &= ~static_cast<mode_t>(S_ISGID);
        if (::fchmod(fd, mode) != 0) {
            error = systemFailure(errno, "cannot create the new file for", path);
            return {};
        }
        if (!ownerKept && !groupKept && (mode & (S_IRUSR | S_IRGRP)) != 0 && (mode & S_IROTH) == 0)
            output.warning_ = failure(kErrorOwnershipLost, "replaced", path,
                                      "the new file is yours, as its owner and group could not be kept; those who "
                                      "could read the older file through them may not read it");
    }
    return output;
}

bool OutputFile::finish(Error& error)
{
    if (state_ == State::Writing && !file_.sync(error))
        return false;
    if (!file_.close(error))
        return false;
    if (state_ == State::Writing)
        state_ = State::Finished;
    return true;
}

bool OutputFile::namesFile(const FileIdentity& file) const
{
    if (state_ != State::Finished)
        return false;
    struct stat info {};
    return identityOf(path_) == file
        || (::fstatat(folderFd_, targetName_.c_str(), &info, 0) == 0 && identityOf(info) == file);
}

bool OutputFile::checkTarget(Error& error) const
{
    if (state_ != State::Finished)
        return true;
    struct stat info {};
    if (::fstatat(folderFd_, targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode))
        return true;
    error = failure(kErrorOutputChanged, "cannot replace", path_, "it is no longer a plain file");
    return false;
}

bool OutputFile::replace(Error& error)
{
    if (state_ != State::Finished)
        return true;
    const char* from = tempName_.c_str();
    const char* to = targetName_.c_str();
    // While a hidden name holds the older file it is locked, so that it cannot pass for a
    // left-over that another run starting right now may remove or take.
    olderFd_ = ::openat(folderFd_, to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (olderFd_ >= 0 && ::flock(olderFd_, LOCK_EX | LOCK_NB) != 0)
        closeQuietly(olderFd_);
    struct stat older {};
    if (::fstatat(folderFd_, to, &older, AT_SYMLINK_NOFOLLOW) == 0) {
        older_ = identityOf(older);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Exchanging keeps the older file under the temporary's name, so a later failure can put it back.
        if (::renameat2(folderFd_, from, folderFd_, to, RENAME_EXCHANGE) == 0) {
            state_ = State::Exchanged;
            return true;
        }
        if (errno == ENOENT) {
            if (::renameat2(folderFd_, from, folderFd_, to, RENAME_NOREPLACE) == 0) {
                state_ = State::Created;
                return true;
            }
            if (errno == EEXIST)
                continue;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            break;
        return replaceWithoutExchange(error);
    }
    error = systemFailure(errno, "cannot replace", path_);
    return false;
}

// A file system that can neither exchange nor refuse to replace (exFAT, vfat): the older file
// keeps a second name while a plain rename puts the new one in place, so that a failure later
// in the run can still put it back. That name is a hard link where there are hard links, and the
// older file renamed aside where there are none.
bool OutputFile::replaceWithoutExchange(Error& error)
{
    const char* to = targetName_.c_str();
    const char* backup = backupName_.c_str();
    struct stat left {};
    if (::fstatat(folderFd_, backup, &left, AT_SYMLINK_NOFOLLOW) == 0) {
        // Left by a run that was killed here. Without the output's name it holds the older file
        // that run had moved aside, which goes back first.
        const int fd = ::openat(folderFd_, backup, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            ::close(fd);
        if (locked || isKept(keep_, left) || !S_ISREG(left.st_mode)) {
            error = locked
                ? failure(kErrorOutputBusy, "cannot write", path_, "another run is writing this file at this moment")
                : isKept(keep_, left) ? packageAtHiddenName(path_, pathInFolder(backupName_))
                                      : systemFailure(EEXIST, "cannot replace", path_);
            return false;
        }
        struct stat named {};
        const bool nameHeld = ::fstatat(folderFd_, to, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (nameHeld ? ::unlinkat(folderFd_, backup, 0) != 0 : ::renameat(folderFd_, backup, folderFd_, to) != 0) {
            error = systemFailure(errno, "cannot replace", path_);
            return false;
        }
        if (!nameHeld) {
            // The name holds the older file again: the one to keep aside and lock is that one.
            closeQuietly(olderFd_);
            return replace(error);
        }
    }
    bool linked = ::linkat(folderFd_, to, folderFd_, backup, 0) == 0;
    const bool absent = !linked && errno == ENOENT;
    bool movedAside = false;
    if (!linked && !absent) {
        if (errno == EEXIST || ::renameat(folderFd_, to, folderFd_, backup) != 0) {
            error = systemFailure(errno, "cannot replace", path_);
            return false;
        }
        movedAside = true;
    }
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, to) != 0) {
        const int number = errno;
        if (linked)
            ::unlinkat(folderFd_, backup, 0);
        if (movedAside)
            ::renameat(folderFd_, backup, folderFd_, to);
        error = systemFailure(number, "cannot replace", path_);
        return false;
    }
    state_ = linked ? State::BackedUp : movedAside ? State::MovedAside : State::Created;
    return true;
}

// True when the hidden name still holds the older file that the run put there.
bool OutputFile::holdsOlder(const std::string& name) const
{
    struct stat named {};
    return ::fstatat(folderFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(named) == older_;
}

std::string OutputFile::pathInFolder(const std::string& name) const
{
    if (folder_ == ".")
        return name;
    return folder_.back() == '/' ? folder_ + name : folder_ + "/" + name;
}

void OutputFile::restore()
{
    if (state_ == State::Exchanged && holdsOlder(tempName_)) {
        if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str(), RENAME_EXCHANGE) == 0)
            state_ = State::Finished;
    } else if (state_ == State::Created) {
        if (::renameat(folderFd_, targetName_.c_str(), folderFd_, tempName_.c_str()) == 0)
            state_ = State::Finished;
    } else if ((state_ == State::BackedUp || state_ == State::MovedAside) && holdsOlder(backupName_)) {
        if (::renameat(folderFd_, backupName_.c_str(), folderFd_, targetName_.c_str()) == 0)
            release();
    }
}

bool OutputFile::isReplaced() const
{
    return state_ == State::Exchanged || state_ == State::Created || state_ == State::BackedUp
        || state_ == State::MovedAside;
}

bool OutputFile::syncFolder(Error& error)
{
    // The renames are in the folder: it must reach the disk too, or a power loss may undo them.
    if (!isReplaced() || ::fsync(folderFd_) == 0 || errno == EINVAL)
        return true;
    error = systemFailure(errno, "cannot write the folder of", path_);
    return false;
}

void OutputFile::settle()
{
    if (state_ == State::Exchanged && holdsOlder(tempName_))
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    if ((state_ == State::BackedUp || state_ == State::MovedAside) && holdsOlder(backupName_))
        ::unlinkat(folderFd_, backupName_.c_str(), 0);
    if (isReplaced())
        release();
}

std::string OutputFile::keepAsPart()
{
    if (state_ != State::Writing && state_ != State::Finished) {
        release();
        return {};
    }
    Error ignored;
    file_.close(ignored);
    for (int number = 0; number < kPartNames; ++number) {
        const std::string name = partName(targetName_, number);
        int failed = 0;
        if (renameToFreeName(folderFd_, tempName_, name, failed)) {
            ::fsync(folderFd_);
            release();
            return pathInFolder(name);
        }
        if (failed != EEXIST)
            break;
    }
    discard();
    return {};
}

void OutputFile::discard()
{
    if (state_ == State::Writing || state_ == State::Finished)
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    release();
}

void OutputFile::release()
{
    Error ignored;
    file_.close(ignored);
    closeQuietly(lockFd_);
    closeQuietly(olderFd_);
    closeQuietly(folderFd_);
    state_ = State::Closed;
}

} // namespace trovik
