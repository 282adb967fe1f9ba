// SPDX-License-Identifier: GPL-3.0-or-later
#include "Replacement.h"

#include "NamedPlace.h"
#include "RunNames.h"
#include "TemporaryFile.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace trovik {

bool isKept(const std::optional<FileIdentity>& keep, const struct stat& info)
{
    return keep && *keep == identityOf(info);
}

namespace {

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
    if (!UniqueFd(::openat(folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)).isOpen()) {
        number = errno;
        return false;
    }
    if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0)
        return true;
    number = errno;
    ::unlinkat(folder, to.c_str(), 0);
    return false;
}

} // namespace

LeftOlder putBackOlder(int folder, const std::string& target, const std::optional<FileIdentity>& keep, int& number)
{
    const std::string backup = olderName(target);
    struct stat left {};
    if (::fstatat(folder, backup.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0)
        return LeftOlder::None;
    if (isKept(keep, left))
        return LeftOlder::Kept;
    if (!S_ISREG(left.st_mode))
        return LeftOlder::NotAFile;
    // Held while it is put back, so that no other run takes it for its own left-over meanwhile.
    const UniqueFd lock(::openat(folder, backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (lock.isOpen() && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return LeftOlder::Busy;
    struct stat named {};
    if (::fstatat(folder, target.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
        return LeftOlder::Stale;
    if (renameToFreeName(folder, backup, target, number))
        return LeftOlder::PutBack;
    return number == EEXIST ? LeftOlder::Stale : number == ENOENT ? LeftOlder::None : LeftOlder::Failed;
}

int Replacement::open(const std::string& folder, const std::string& target, const std::string& path,
                      const std::optional<FileIdentity>& keep)
{
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.isOpen())
        return errno;
    folderPath_ = folder;
    target_ = target;
    temporary_ = trovik::temporaryName(target);
    older_ = olderName(target);
    path_ = path;
    keep_ = keep;
    return 0;
}

std::string Replacement::pathInFolder(const std::string& name) const
{
    if (folderPath_ == ".")
        return name;
    return folderPath_.back() == '/' ? folderPath_ + name : folderPath_ + "/" + name;
}

bool Replacement::replace(Error& error)
{
    const char* from = temporary_.c_str();
    const char* to = target_.c_str();
    created_ = false;
    olderLock_.reset(::openat(folder_.get(), to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (olderLock_.isOpen() && ::flock(olderLock_.get(), LOCK_EX | LOCK_NB) != 0)
        olderLock_.reset();
    struct stat older {};
    if (::fstatat(folder_.get(), to, &older, AT_SYMLINK_NOFOLLOW) == 0)
        olderFile_ = identityOf(older);
    if (way_ && *way_ != Way::Exchange)
        return replaceAside(error);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Exchanging keeps the older file under the temporary's name, so a later failure can put it back.
        if (::renameat2(folder_.get(), from, folder_.get(), to, RENAME_EXCHANGE) == 0) {
            way_ = Way::Exchange;
            return true;
        }
        if (errno == ENOENT) {
            if (::renameat2(folder_.get(), from, folder_.get(), to, RENAME_NOREPLACE) == 0) {
                created_ = true;
                return true;
            }
            if (errno == EEXIST)
                continue;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            break;
        way_ = Way::LinkAside;
        return replaceAside(error);
    }
    error = Error{Operation::Replace, path_, errno};
    return false;
}

// A file system that can neither exchange nor refuse to replace (exFAT, vfat): the older file
// keeps a second name while a plain rename puts the new one in place, so that a failure later
// in the run can still put it back. That name is a hard link where there are hard links, and the
// older file renamed aside where there are none.
bool Replacement::replaceAside(Error& error)
{
    const int folder = folder_.get();
    const char* to = target_.c_str();
    const char* backup = older_.c_str();
    int number = 0;
    switch (putBackOlder(folder, target_, keep_, number)) {
    case LeftOlder::None:
        break;
    case LeftOlder::Stale:
        // The name holds a file: what lies aside is an older copy that a run could not remove.
        if (::unlinkat(folder, backup, 0) != 0) {
            error = Error{Operation::Replace, path_, errno};
            return false;
        }
        break;
    case LeftOlder::PutBack:
        // The name holds the older file again: the one to keep aside and lock is that one.
        olderLock_.reset();
        return replace(error);
    case LeftOlder::Busy:
        error = Error{Operation::Write, path_, kErrorOutputBusy};
        return false;
    case LeftOlder::Kept:
        error = packageAtHiddenName(path_, pathInFolder(older_));
        return false;
    case LeftOlder::NotAFile:
        error = Error{Operation::Replace, path_, EEXIST};
        return false;
    case LeftOlder::Failed:
        error = Error{Operation::Replace, path_, number};
        return false;
    }
    const bool linked = ::linkat(folder, to, folder, backup, 0) == 0;
    const bool absent = !linked && errno == ENOENT;
    bool movedAside = false;
    if (!linked && !absent) {
        if (errno == EEXIST || ::renameat(folder, to, folder, backup) != 0) {
            error = Error{Operation::Replace, path_, errno};
            return false;
        }
        movedAside = true;
    }
    if (::renameat(folder, temporary_.c_str(), folder, to) != 0) {
        const int number = errno;
        if (linked)
            ::unlinkat(folder, backup, 0);
        if (movedAside)
            ::renameat(folder, backup, folder, to);
        error = Error{Operation::Replace, path_, number};
        return false;
    }
    if (linked)
        way_ = Way::LinkAside;
    else if (movedAside)
        way_ = Way::RenameAside;
    created_ = absent;
    return true;
}

Replacement::Undone Replacement::restore(const TemporaryFile& made)
{
    const int folder = folder_.get();
    if (created_) {
        // Never over a temporary that another run has made since: then the name is only freed.
        int failed = 0;
        if (renameToFreeName(folder, target_, temporary_, failed))
            return Undone::ToTemporary;
        if (made.isAt(folder, target_) && ::unlinkat(folder, target_.c_str(), 0) == 0)
            return Undone::Entirely;
        return Undone::Nothing;
    }
    switch (*way_) {
    case Way::Exchange:
        if (holdsOlder(temporary_)
            && ::renameat2(folder, temporary_.c_str(), folder, target_.c_str(), RENAME_EXCHANGE) == 0)
            return Undone::ToTemporary;
        break;
    case Way::LinkAside:
        if (holdsOlder(older_)) {
            // A second link keeps the new file under the temporary's name while the older one takes
            // the name back in one rename, so that the name holds a file throughout.
            const bool kept = ::linkat(folder, target_.c_str(), folder, temporary_.c_str(), 0) == 0;
            if (::renameat(folder, older_.c_str(), folder, target_.c_str()) == 0)
                return kept ? Undone::ToTemporary : Undone::Entirely;
            if (kept)
                ::unlinkat(folder, temporary_.c_str(), 0);
        }
        break;
    case Way::RenameAside:
        if (holdsOlder(older_) && ::renameat(folder, older_.c_str(), folder, target_.c_str()) == 0)
            return Undone::Entirely;
        break;
    }
    return Undone::Nothing;
}

bool Replacement::syncFolder(Error& error)
{
    // The renames are in the folder: it must reach the disk too, or a power loss may undo them.
    if (::fsync(folder_.get()) == 0 || errno == EINVAL)
        return true;
    error = Error{Operation::WriteFolder, path_, errno};
    return false;
}

int Replacement::settle()
{
    if (created_)
        return 0;
    const std::string& hidden = *way_ == Way::Exchange ? temporary_ : older_;
    if (holdsOlder(hidden) && ::unlinkat(folder_.get(), hidden.c_str(), 0) != 0)
        return errno;
    return 0;
}

std::string Replacement::hiddenName() const
{
    return pathInFolder(way_ && *way_ == Way::Exchange ? temporary_ : older_);
}

std::string Replacement::keepAsPart()
{
    for (int number = 0; number < kPartNames; ++number) {
        const std::string name = partName(target_, number);
        int failed = 0;
        if (renameToFreeName(folder_.get(), temporary_, name, failed)) {
            ::fsync(folder_.get());
            return pathInFolder(name);
        }
        if (failed != EEXIST)
            break;
    }
    return {};
}

void Replacement::close()
{
    olderLock_.reset();
    folder_.reset();
}


// True when the hidden name still holds the older file that the run put there.
bool Replacement::holdsOlder(const std::string& name) const
{
    struct stat named {};
    return ::fstatat(folder_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && identityOf(named) == olderFile_;
}

} // namespace trovik
