// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include "RunNames.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

Error failure(int number, Operation operation, const std::string& path)
{
    return Error{operation, path, number};
}

Error packageAtHiddenName(const std::string& path, const std::string& hidden)
{
    Error error = failure(kErrorOutputClash, Operation::Write, path);
    error.hiddenName = hidden;
    return error;
}

bool isKept(const std::optional<FileIdentity>& keep, const struct stat& info)
{
    return keep && *keep == identityOf(info);
}

// The temporaries this process holds, by folder and name.
std::vector<std::pair<FileIdentity, std::string>>& heldTemporaries()
{
    static std::vector<std::pair<FileIdentity, std::string>> held;
    return held;
}

char otherCase(char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool sameLetters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && otherCase(a[i]) != b[i])
            return false;
    }
    return true;
}

// True when name in folder is a temporary that this process holds, maybe spelled otherwise: a
// file system that folds letter case (exFAT, vfat) finds the one under the other's name, and
// through FUSE it may even show another inode and lock it apart.
bool holdsTemporary(int folder, const std::string& name)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0)
        return false;
    for (const auto& [heldFolder, held] : heldTemporaries()) {
        if (!(heldFolder == identityOf(info)) || !sameLetters(held, name))
            continue;
        // The same spelling is the same name to every file system: its lock tells whose it is.
        if (held == name)
            continue;
        // The folder folds letter case when it finds the held name under a spelling no one made.
        std::string spelling = held;
        for (char& c : spelling)
            c = otherCase(c);
        struct stat found {};
        if (spelling != name && ::fstatat(folder, spelling.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
    }
    return false;
}

// Makes the temporary anew, exclusively, and locks it. One that is there already and unlocked
// was left by a run that was killed: it is removed. One that is locked belongs to a run now.
// number is kErrorOutputBusy only for that lock, and kErrorOutputClash when the name holds keep.
UniqueFd createTemporary(int folder, const std::string& name, mode_t mode, const std::optional<FileIdentity>& keep,
                         UniqueFd& lock, int& number)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.isOpen()) {
            if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
                lock.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
                if (lock.isOpen())
                    return fd;
                number = errno;
                ::unlinkat(folder, name.c_str(), 0);
                return {};
            }
            // Another run took it for a left-over between its creation and the lock, and removes it.
            continue;
        }
        if (errno != EEXIST) {
            number = errno;
            return {};
        }
        if (holdsTemporary(folder, name)) {
            number = kErrorOutputHeld;
            return {};
        }
        const UniqueFd old(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!old.isOpen()) {
            if (errno == ENOENT)
                continue;
            number = errno == ELOOP ? EEXIST : errno;
            return {};
        }
        struct stat opened {};
        if (::fstat(old.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || isKept(keep, opened)) {
            number = isKept(keep, opened) ? kErrorOutputClash : EEXIST;
            return {};
        }
        if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0) {
            number = kErrorOutputBusy;
            return {};
        }
        struct stat named {};
        const bool stillThere = ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && identityOf(opened) == identityOf(named);
        if (stillThere && ::unlinkat(folder, name.c_str(), 0) != 0) {
            number = errno;
            return {};
        }
    }
    number = kErrorOutputBusy;
    return {};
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

OutputFile::HeldName::HeldName(FileIdentity folder, std::string name)
    : held_(true), folder_(std::move(folder)), name_(std::move(name))
{
    heldTemporaries().emplace_back(folder_, name_);
}

OutputFile::HeldName::~HeldName()
{
    forget();
}

OutputFile::HeldName::HeldName(HeldName&& other) noexcept
    : held_(std::exchange(other.held_, false)), folder_(std::move(other.folder_)), name_(std::move(other.name_))
{
}

OutputFile::HeldName& OutputFile::HeldName::operator=(HeldName&& other) noexcept
{
    if (this != &other) {
        forget();
        held_ = std::exchange(other.held_, false);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
    }
    return *this;
}

void OutputFile::HeldName::forget() noexcept
{
    if (!std::exchange(held_, false))
        return;
    auto& held = heldTemporaries();
    for (auto entry = held.begin(); entry != held.end(); ++entry) {
        if (entry->first == folder_ && entry->second == name_) {
            held.erase(entry);
            return;
        }
    }
}

OutputFile::~OutputFile()
{
    // An output moved from holds no folder and has nothing to remove.
    if (folderFd_.isOpen())
        discard();
}

namespace {

// How open() goes about an output once nothing refuses it.
enum class Way { Descriptor, Direct, Aside };

std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Everything open() refuses before it creates anything; check() is this alone.
bool inspect(const std::string& path, const std::optional<FileIdentity>& keep, NamedPlace& target, Way& way,
             Error& error)
{
    if (!locateName(path, target, error))
        return false;
    const Place& place = target.place;
    if (target.descriptor >= 0) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        const int number = flags < 0 ? errno : (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
        if (number != 0) {
            error = failure(number, Operation::Open, path);
            return false;
        }
        way = Way::Descriptor;
        return true;
    }
    // A new name that ends in a slash could only be made as a folder.
    if (place.kind == PlaceKind::Folder || (place.kind == PlaceKind::Missing && path.back() == '/')) {
        error = failure(EISDIR, Operation::Open, path);
        return false;
    }
    if (place.kind == PlaceKind::Other) {
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            error = failure(errno, Operation::Open, path);
            return false;
        }
        way = Way::Direct;
        return true;
    }
    // Writing aside must not let a run replace a file that it could not have written to.
    const std::string named = inFolder(place.folder, place.name);
    if (place.kind == PlaceKind::RegularFile && ::faccessat(AT_FDCWD, named.c_str(), W_OK, AT_EACCESS) != 0) {
        error = failure(errno, Operation::Open, path);
        return false;
    }
    if (::faccessat(AT_FDCWD, place.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = failure(errno, Operation::CreateTemporary, path);
        return false;
    }
    for (const std::string& hidden : {temporaryName(place.name), olderName(place.name)}) {
        struct stat info {};
        const std::string at = inFolder(place.folder, hidden);
        if (::lstat(at.c_str(), &info) == 0 && isKept(keep, info)) {
            error = packageAtHiddenName(path, at);
            return false;
        }
    }
    way = Way::Aside;
    return true;
}

} // namespace

bool OutputFile::check(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    NamedPlace target;
    Way way = Way::Direct;
    return inspect(path, keep, target, way, error);
}

OutputFile OutputFile::open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    OutputFile output;
    output.path_ = path;
    output.keep_ = keep;
    NamedPlace target;
    Way way = Way::Direct;
    if (!inspect(path, keep, target, way, error))
        return {};
    if (way == Way::Descriptor) {
        // Written through the descriptor from where it stands: a shell's ">>" appends, and nothing
        // is cut or renamed.
        UniqueFd fd(::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0));
        if (!fd.isOpen()) {
            error = failure(errno, Operation::Open, path);
            return {};
        }
        output.file_ = BinaryFile::adoptForWriting(std::move(fd), path);
        output.state_ = State::Direct;
        return output;
    }
    // Anything that is not a plain file, or a name not there yet, has nothing to replace.
    if (way == Way::Direct) {
        output.file_ = BinaryFile::openForWriting(path, error);
        if (!output.file_.isOpen())
            return {};
        output.state_ = State::Direct;
        return output;
    }

    const bool exists = target.place.kind == PlaceKind::RegularFile;
    output.folderFd_.reset(::open(target.place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!output.folderFd_.isOpen()) {
        error = failure(errno, Operation::Open, path);
        return {};
    }
    output.folder_ = target.place.folder;
    output.targetName_ = target.place.name;
    output.tempName_ = temporaryName(target.place.name);
    output.backupName_ = olderName(target.place.name);
    int number = 0;
    UniqueFd temporary =
        createTemporary(output.folderFd_.get(), output.tempName_, exists ? 0600 : 0666, keep, output.lockFd_, number);
    if (!temporary.isOpen()) {
        error = number == kErrorOutputBusy
            ? failure(number, Operation::Write, path)
            : number == kErrorOutputHeld
            ? failure(number, Operation::Write, path)
            : number == kErrorOutputClash ? packageAtHiddenName(path, output.pathInFolder(output.tempName_))
                                          : failure(number, Operation::CreateTemporary, path);
        return {};
    }
    struct stat folderInfo {};
    if (::fstat(output.folderFd_.get(), &folderInfo) == 0)
        output.held_ = HeldName(identityOf(folderInfo), output.tempName_);
    const int fd = temporary.get();
    output.file_ = BinaryFile::adoptForWriting(std::move(temporary), path);
    output.state_ = State::Writing;
    if (exists) {
        // The replacement keeps the owner and the group where the caller may give them, each on
        // its own: a member of the file's group keeps the group for everyone who shared it.
        struct stat mine {};
        if (::fstat(fd, &mine) != 0) {
            error = failure(errno, Operation::CreateTemporary, path);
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
        output.finalMode_ = mode;
        if (!ownerKept && !groupKept && (mode & (S_IRUSR | S_IRGRP)) != 0 && (mode & S_IROTH) == 0)
            output.warning_ = failure(kErrorOwnershipLost, Operation::Replaced, path);
    }
    return output;
}

bool OutputFile::finish(Error& error)
{
    // Until now the temporary was the caller's alone (0600): no one else reads the new bytes early.
    if (state_ == State::Writing && finalMode_ && ::fchmod(file_.descriptor(), *finalMode_) != 0) {
        error = failure(errno, Operation::Write, path_);
        return false;
    }
    if (state_ == State::Writing && !file_.sync(error))
        return false;
    if (!file_.close(error))
        return false;
    if (state_ == State::Writing)
        state_ = State::Finished;
    return true;
}

bool OutputFile::isSameFileAs(const OutputTarget& other) const
{
    const auto* output = dynamic_cast<const OutputFile*>(&other);
    return output != nullptr && file_.isSameFileAs(output->file_);
}

bool OutputFile::namesFile(const FileIdentity& file) const
{
    if (state_ != State::Finished)
        return false;
    struct stat info {};
    NamedPlace named;
    Error failed;
    return (locateName(path_, named, failed) && named.place.identity == file)
        || (::fstatat(folderFd_.get(), targetName_.c_str(), &info, 0) == 0 && identityOf(info) == file);
}

bool OutputFile::checkTarget(Error& error) const
{
    if (state_ != State::Finished)
        return true;
    struct stat info {};
    if (::fstatat(folderFd_.get(), targetName_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode))
        return true;
    error = failure(kErrorOutputChanged, Operation::Replace, path_);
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
    olderFd_.reset(::openat(folderFd_.get(), to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (olderFd_.isOpen() && ::flock(olderFd_.get(), LOCK_EX | LOCK_NB) != 0)
        olderFd_.reset();
    struct stat older {};
    if (::fstatat(folderFd_.get(), to, &older, AT_SYMLINK_NOFOLLOW) == 0) {
        older_ = identityOf(older);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Exchanging keeps the older file under the temporary's name, so a later failure can put it back.
        if (::renameat2(folderFd_.get(), from, folderFd_.get(), to, RENAME_EXCHANGE) == 0) {
            state_ = State::Exchanged;
            return true;
        }
        if (errno == ENOENT) {
            if (::renameat2(folderFd_.get(), from, folderFd_.get(), to, RENAME_NOREPLACE) == 0) {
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
    error = failure(errno, Operation::Replace, path_);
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
    if (::fstatat(folderFd_.get(), backup, &left, AT_SYMLINK_NOFOLLOW) == 0) {
        // Left by a run that was killed here. Without the output's name it holds the older file
        // that run had moved aside, which goes back first.
        const bool locked = [&] {
            const UniqueFd fd(::openat(folderFd_.get(), backup, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            return fd.isOpen() && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
        }();
        if (locked || isKept(keep_, left) || !S_ISREG(left.st_mode)) {
            error = locked
                ? failure(kErrorOutputBusy, Operation::Write, path_)
                : isKept(keep_, left) ? packageAtHiddenName(path_, pathInFolder(backupName_))
                                      : failure(EEXIST, Operation::Replace, path_);
            return false;
        }
        struct stat named {};
        const bool nameHeld = ::fstatat(folderFd_.get(), to, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (nameHeld ? ::unlinkat(folderFd_.get(), backup, 0) != 0
                     : ::renameat(folderFd_.get(), backup, folderFd_.get(), to) != 0) {
            error = failure(errno, Operation::Replace, path_);
            return false;
        }
        if (!nameHeld) {
            // The name holds the older file again: the one to keep aside and lock is that one.
            olderFd_.reset();
            return replace(error);
        }
    }
    bool linked = ::linkat(folderFd_.get(), to, folderFd_.get(), backup, 0) == 0;
    const bool absent = !linked && errno == ENOENT;
    bool movedAside = false;
    if (!linked && !absent) {
        if (errno == EEXIST || ::renameat(folderFd_.get(), to, folderFd_.get(), backup) != 0) {
            error = failure(errno, Operation::Replace, path_);
            return false;
        }
        movedAside = true;
    }
    if (::renameat(folderFd_.get(), tempName_.c_str(), folderFd_.get(), to) != 0) {
        const int number = errno;
        if (linked)
            ::unlinkat(folderFd_.get(), backup, 0);
        if (movedAside)
            ::renameat(folderFd_.get(), backup, folderFd_.get(), to);
        error = failure(number, Operation::Replace, path_);
        return false;
    }
    state_ = linked ? State::BackedUp : movedAside ? State::MovedAside : State::Created;
    return true;
}

// True when the hidden name still holds the older file that the run put there.
bool OutputFile::holdsOlder(const std::string& name) const
{
    struct stat named {};
    return ::fstatat(folderFd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(named) == older_;
}

// True when the name holds the file that this output wrote.
bool OutputFile::holdsNew(const std::string& name) const
{
    struct stat mine {};
    struct stat named {};
    return ::fstat(lockFd_.get(), &mine) == 0
        && ::fstatat(folderFd_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(mine) == identityOf(named);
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
        if (::renameat2(folderFd_.get(), tempName_.c_str(), folderFd_.get(), targetName_.c_str(), RENAME_EXCHANGE)
            == 0)
            state_ = State::Finished;
    } else if (state_ == State::Created) {
        // Never over a temporary that another run has made since: then the name is only freed.
        int failed = 0;
        if (renameToFreeName(folderFd_.get(), targetName_, tempName_, failed))
            state_ = State::Finished;
        else if (holdsNew(targetName_) && ::unlinkat(folderFd_.get(), targetName_.c_str(), 0) == 0)
            release();
    } else if (state_ == State::BackedUp && holdsOlder(backupName_)) {
        // A second link keeps the new file under the temporary's name while the older one takes
        // the name back in one rename, so that the name holds a file throughout.
        const bool kept =
            ::linkat(folderFd_.get(), targetName_.c_str(), folderFd_.get(), tempName_.c_str(), 0) == 0;
        if (::renameat(folderFd_.get(), backupName_.c_str(), folderFd_.get(), targetName_.c_str()) == 0) {
            if (kept)
                state_ = State::Finished;
            else
                release();
        } else if (kept) {
            ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);
        }
    } else if (state_ == State::MovedAside && holdsOlder(backupName_)) {
        if (::renameat(folderFd_.get(), backupName_.c_str(), folderFd_.get(), targetName_.c_str()) == 0)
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
    if (!isReplaced() || ::fsync(folderFd_.get()) == 0 || errno == EINVAL)
        return true;
    error = failure(errno, Operation::WriteFolder, path_);
    return false;
}

void OutputFile::settle()
{
    if (state_ == State::Exchanged && holdsOlder(tempName_))
        ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);
    if ((state_ == State::BackedUp || state_ == State::MovedAside) && holdsOlder(backupName_))
        ::unlinkat(folderFd_.get(), backupName_.c_str(), 0);
    if (isReplaced())
        release();
}

std::string OutputFile::keepAsPart()
{
    if (state_ != State::Writing && state_ != State::Finished) {
        release();
        return {};
    }
    // What a stopped run wrote is kept as far as it got; the stop is what the run tells.
    Error partFailure;
    file_.close(partFailure);
    for (int number = 0; number < kPartNames; ++number) {
        const std::string name = partName(targetName_, number);
        int failed = 0;
        if (renameToFreeName(folderFd_.get(), tempName_, name, failed)) {
            ::fsync(folderFd_.get());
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
        ::unlinkat(folderFd_.get(), tempName_.c_str(), 0);
    release();
}

void OutputFile::release()
{
    held_ = HeldName();
    // Closed by finish() already, or given up with the run: its failure is the one told.
    Error runFailure;
    file_.close(runFailure);
    lockFd_.reset();
    olderFd_.reset();
    folderFd_.reset();
    state_ = State::Closed;
}

} // namespace trovik
