// SPDX-License-Identifier: GPL-3.0-or-later
#include "TemporaryFile.h"

#include "Error.h"
#include "NamedPlace.h"
#include "Replacement.h"

#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace trovik {

namespace {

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

} // namespace

TemporaryFile::HeldName::HeldName(FileIdentity folder, std::string name)
    : held_(true), folder_(std::move(folder)), name_(std::move(name))
{
    heldTemporaries().emplace_back(folder_, name_);
}

TemporaryFile::HeldName::~HeldName()
{
    forget();
}

TemporaryFile::HeldName::HeldName(HeldName&& other) noexcept
    : held_(std::exchange(other.held_, false)), folder_(std::move(other.folder_)), name_(std::move(other.name_))
{
}

TemporaryFile::HeldName& TemporaryFile::HeldName::operator=(HeldName&& other) noexcept
{
    if (this != &other) {
        forget();
        held_ = std::exchange(other.held_, false);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
    }
    return *this;
}

void TemporaryFile::HeldName::forget() noexcept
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

TemporaryFile TemporaryFile::create(int folder, const std::string& name, const struct stat* replaced,
                                    const std::optional<FileIdentity>& keep, UniqueFd& writer, int& number)
{
    TemporaryFile temporary;
    temporary.name_ = name;
    writer = createTemporary(folder, name, replaced != nullptr ? 0600 : 0666, keep, temporary.lock_, number);
    if (!writer.isOpen())
        return {};
    struct stat folderInfo {};
    if (::fstat(folder, &folderInfo) == 0)
        temporary.held_ = HeldName(identityOf(folderInfo), name);
    if (replaced != nullptr) {
        number = temporary.keepOwnershipOf(*replaced);
        if (number != 0) {
            writer.reset();
            temporary.remove(folder);
            return {};
        }
    }
    return temporary;
}

// The replacement keeps the owner and the group where the caller may give them, each on its own:
// a member of the file's group keeps the group for everyone who shared it.
int TemporaryFile::keepOwnershipOf(const struct stat& replaced)
{
    struct stat mine {};
    if (::fstat(lock_.get(), &mine) != 0)
        return errno;
    const uid_t owner = replaced.st_uid;
    const gid_t group = replaced.st_gid;
    bool ownerKept = mine.st_uid == owner;
    bool groupKept = mine.st_gid == group;
    if ((!ownerKept || !groupKept)
        && ::fchown(lock_.get(), ownerKept ? static_cast<uid_t>(-1) : owner,
                    groupKept ? static_cast<gid_t>(-1) : group)
            == 0) {
        ownerKept = groupKept = true;
    } else if (!groupKept && ::fchown(lock_.get(), static_cast<uid_t>(-1), group) == 0) {
        groupKept = true;
    }
    // The set-ID bits of someone else's file are not for a file of the caller's.
    mode_t mode = replaced.st_mode & 07777;
    if (!ownerKept)
        mode &= ~static_cast<mode_t>(S_ISUID);
    if (!groupKept)
        mode &= ~static_cast<mode_t>(S_ISGID);
    finalMode_ = mode;
    ownershipLost_ = !ownerKept && !groupKept && (mode & (S_IRUSR | S_IRGRP)) != 0 && (mode & S_IROTH) == 0;
    return 0;
}

int TemporaryFile::applyMode() const
{
    if (!finalMode_ || ::fchmod(lock_.get(), *finalMode_) == 0)
        return 0;
    return errno;
}

bool TemporaryFile::isAt(int folder, const std::string& name) const
{
    struct stat mine {};
    struct stat named {};
    return ::fstat(lock_.get(), &mine) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && identityOf(mine) == identityOf(named);
}

void TemporaryFile::remove(int folder) const
{
    ::unlinkat(folder, name_.c_str(), 0);
}

void TemporaryFile::release()
{
    held_ = HeldName();
    lock_.reset();
    finalMode_.reset();
    ownershipLost_ = false;
}

} // namespace trovik
