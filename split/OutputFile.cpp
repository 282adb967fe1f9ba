// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include <cerrno>
#include <climits>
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
constexpr const char* kTemporarySuffix = ".trovik-tmp";
constexpr const char* kBackupSuffix = ".trovik-old";

// A hidden name beside name, cut where it would be too long for the file system.
std::string hiddenName(const std::string& name, const char* suffix)
{
    constexpr std::size_t kNameMax = 255;
    const std::size_t room = kNameMax - 1 - std::strlen(suffix);
    std::string hidden(1, '.');
    hidden.append(name, 0, room).append(suffix);
    return hidden;
}

Error failure(int number, const char* action, const std::string& path, const std::string& reason)
{
    return fileError(number, kSource, action, path, reason);
}

Error systemFailure(int number, const char* action, const std::string& path)
{
    return failure(number, action, path, std::strerror(number));
}

void closeQuietly(int& fd)
{
    if (fd >= 0)
        ::close(std::exchange(fd, -1));
}

// Where the output's content lives: symlinks followed to the file they name, which may not exist
// yet. The folder must exist.
struct Target {
    std::string folder;
    std::string name;
    bool exists = false;
    struct stat info {};
};

bool resolveTarget(const std::string& path, Target& target, int& number)
{
    std::string where = path;
    for (int hop = 0; hop < 40; ++hop) {
        if (::lstat(where.c_str(), &target.info) != 0) {
            if (errno != ENOENT) {
                number = errno;
                return false;
            }
            target.exists = false;
        } else if (S_ISLNK(target.info.st_mode)) {
            char link[PATH_MAX];
            const ssize_t length = ::readlink(where.c_str(), link, sizeof link);
            if (length < 0 || static_cast<std::size_t>(length) == sizeof link) {
                number = length < 0 ? errno : ENAMETOOLONG;
                return false;
            }
            const std::string linked(link, static_cast<std::size_t>(length));
            const std::size_t slash = where.rfind('/');
            where = linked.front() == '/' || slash == std::string::npos ? linked : where.substr(0, slash + 1) + linked;
            continue;
        } else {
            target.exists = true;
        }
        const std::size_t slash = where.rfind('/');
        target.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : where.substr(0, slash);
        target.name = slash == std::string::npos ? where : where.substr(slash + 1);
        return true;
    }
    number = ELOOP;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the temporary anew, exclusively, and locks it. One that is there already and unlocked
// was left by a run that was killed: it is removed. One that is locked belongs to a run now.
int createTemporary(int folder, const std::string& name, mode_t mode, int& lock, int& number)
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
        if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
            ::close(old);
            number = kErrorOutputBusy;
            return -1;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(old, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(old);
            number = EEXIST;
            return -1;
        }
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named))
            ::unlinkat(folder, name.c_str(), 0);
        ::close(old);
    }
    number = kErrorOutputBusy;
    return -1;
}

} // namespace

std::string temporaryNameFor(const std::string& name)
{
    return hiddenName(name, kTemporarySuffix);
}

OutputFile::~OutputFile()
{
    if (state_ == State::Writing || state_ == State::Finished)
        discard();
    release();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), targetName_(std::move(other.targetName_)),
      tempName_(std::move(other.tempName_)), backupName_(std::move(other.backupName_)),
      folderFd_(std::exchange(other.folderFd_, -1)), lockFd_(std::exchange(other.lockFd_, -1)),
      olderFd_(std::exchange(other.olderFd_, -1)), olderDevice_(other.olderDevice_), olderInode_(other.olderInode_),
      state_(std::exchange(other.state_, State::Closed))
{
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other) {
        if (state_ == State::Writing || state_ == State::Finished)
            discard();
        release();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        targetName_ = std::move(other.targetName_);
        tempName_ = std::move(other.tempName_);
        backupName_ = std::move(other.backupName_);
        folderFd_ = std::exchange(other.folderFd_, -1);
        lockFd_ = std::exchange(other.lockFd_, -1);
        olderFd_ = std::exchange(other.olderFd_, -1);
        olderDevice_ = other.olderDevice_;
        olderInode_ = other.olderInode_;
        state_ = std::exchange(other.state_, State::Closed);
    }
    return *this;
}

OutputFile OutputFile::open(const std::string& path, Error& error)
{
    OutputFile output;
    output.path_ = path;
    Target target;
    int number = 0;
    // A path the system would cut at a NUL, or one it cannot take apart, goes the direct way,
    // which refuses it with the system's reason.
    const bool plainName = path.find('\0') == std::string::npos && !path.empty() && path.back() != '/';
    struct stat named {};
    const bool present = plainName && ::stat(path.c_str(), &named) == 0;
    if (plainName && (!present || S_ISREG(named.st_mode)) && !resolveTarget(path, target, number)) {
        error = systemFailure(number, "cannot open", path);
        return {};
    }
    // Links of /proc (/dev/stdout, /dev/fd/1) name no place in a folder: what they lead to is
    // written directly, as is anything that is not a plain file.
    const bool placed = !present || (S_ISREG(named.st_mode) && target.exists && sameFile(target.info, named));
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
    output.targetName_ = target.name;
    output.tempName_ = temporaryNameFor(target.name);
    const int fd = createTemporary(output.folderFd_, output.tempName_, target.exists ? 0600 : 0666, output.lockFd_, number);
    if (fd < 0) {
        error = number == kErrorOutputBusy
            ? failure(number, "cannot write", path, "another run is writing this file at this moment")
            : systemFailure(number, "cannot create the new file for", path);
        return {};
    }
    output.file_ = BinaryFile::adoptForWriting(fd, path);
    output.state_ = State::Writing;
    if (target.exists) {
        // The replacement keeps the owner where it may and the permission bits of the file it replaces.
        if ((target.info.st_uid != ::geteuid() || target.info.st_gid != ::getegid())
            && ::fchown(fd, target.info.st_uid, target.info.st_gid) != 0) {
            // Not allowed to give it away: the new file is ours, with the same permission bits.
        }
        if (::fchmod(fd, target.info.st_mode & 07777) != 0) {
            error = systemFailure(errno, "cannot create the new file for", path);
            return {};
        }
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

bool OutputFile::namesFile(dev_t device, ino_t inode) const
{
    if (state_ != State::Finished)
        return false;
    struct stat info {};
    const auto matches = [&] { return info.st_dev == device && info.st_ino == inode; };
    return (::stat(path_.c_str(), &info) == 0 && matches())
        || (::fstatat(folderFd_, targetName_.c_str(), &info, 0) == 0 && matches());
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
    // After the exchange the temporary's name holds the older file; locked, it cannot pass for a
    // left-over that another run starting right now may remove or take.
    olderFd_ = ::openat(folderFd_, to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (olderFd_ >= 0 && ::flock(olderFd_, LOCK_EX | LOCK_NB) != 0)
        closeQuietly(olderFd_);
    struct stat older {};
    if (::fstatat(folderFd_, to, &older, AT_SYMLINK_NOFOLLOW) == 0) {
        olderDevice_ = older.st_dev;
        olderInode_ = older.st_ino;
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

// A file system that can neither exchange nor refuse to replace: the older file keeps a second
// name (a hard link) while a plain rename puts the new one in place, which still never shows a
// partial file under the name. Without hard links either, the older file cannot come back.
bool OutputFile::replaceWithoutExchange(Error& error)
{
    const char* to = targetName_.c_str();
    backupName_ = hiddenName(targetName_, kBackupSuffix);
    ::unlinkat(folderFd_, backupName_.c_str(), 0); // left by a run that was killed here
    const bool linked = ::linkat(folderFd_, to, folderFd_, backupName_.c_str(), 0) == 0;
    const bool absent = !linked && errno == ENOENT;
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, to) != 0) {
        const int number = errno;
        if (linked)
            ::unlinkat(folderFd_, backupName_.c_str(), 0);
        error = systemFailure(number, "cannot replace", path_);
        return false;
    }
    state_ = linked ? State::BackedUp : absent ? State::Created : State::Replaced;
    return true;
}

// True when the temporary's name still holds the file that the exchange put there.
bool OutputFile::holdsOlder() const
{
    struct stat named {};
    return ::fstatat(folderFd_, tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == olderDevice_
        && named.st_ino == olderInode_;
}

void OutputFile::restore()
{
    if (state_ == State::Exchanged && holdsOlder()) {
        if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, targetName_.c_str(), RENAME_EXCHANGE) == 0)
            state_ = State::Finished;
    } else if (state_ == State::Created) {
        if (::renameat(folderFd_, targetName_.c_str(), folderFd_, tempName_.c_str()) == 0)
            state_ = State::Finished;
    } else if (state_ == State::BackedUp) {
        if (::renameat(folderFd_, backupName_.c_str(), folderFd_, targetName_.c_str()) == 0)
            release();
    }
}

bool OutputFile::settle(Error& error)
{
    if (state_ != State::Exchanged && state_ != State::Created && state_ != State::BackedUp && state_ != State::Replaced)
        return true;
    if (state_ == State::Exchanged && holdsOlder())
        ::unlinkat(folderFd_, tempName_.c_str(), 0);
    if (state_ == State::BackedUp)
        ::unlinkat(folderFd_, backupName_.c_str(), 0);
    // The renames are in the folder: it must reach the disk too, or a power loss may undo them.
    const bool synced = ::fsync(folderFd_) == 0 || errno == EINVAL;
    if (!synced)
        error = systemFailure(errno, "cannot write the folder of", path_);
    release();
    return synced;
}

void OutputFile::keepAsPart()
{
    if (state_ != State::Writing && state_ != State::Finished) {
        release();
        return;
    }
    Error ignored;
    file_.close(ignored);
    if (::renameat(folderFd_, tempName_.c_str(), folderFd_, (targetName_ + ".part").c_str()) == 0) {
        state_ = State::Closed;
        release();
        return;
    }
    discard();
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
