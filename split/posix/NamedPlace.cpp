// SPDX-License-Identifier: GPL-3.0-or-later
#include "NamedPlace.h"

#include "Error.h"

#include <cerrno>
#include <climits>

#include <unistd.h>

namespace trovik {

namespace {

// The descriptor a name of digits stands for, or -1.
int descriptorNumber(const std::string& name)
{
    // Nine digits at most keep std::stoi within an int, since 999999999 fits and a longer run
    // could make it throw.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(name);
}

// True when folder is this process's own folder of descriptors, however it is reached
// (/dev/fd, /proc/self/fd, /proc/PID/fd, /proc/thread-self/fd).
bool isOwnDescriptorFolder(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        struct stat ownInfo {};
        // Compared by device and inode, so any spelling or symlink that ends at the same folder
        // matches.
        if (::stat(own, &ownInfo) == 0 && identityOf(info) == identityOf(ownInfo))
            return true;
    }
    return false;
}

// The kernel's rule for links in folders that anyone may write to and only owners may delete
// from: someone else's link there may have been planted to send a write elsewhere.
bool mayFollow(const struct stat& link, const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return true;
    // Both bits are needed: a folder of mode 1777 counts as shared, while one of mode 0777 or 0755
    // does not, and there every link is followed.
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

} // namespace

// Each pass settles the last component only; links among the folders before it are left to the
// kernel. A missing final name still succeeds, with exists false.
bool locateName(const std::string& path, NamedPlace& place, int& number)
{
    place = {};
    if (path.empty() || path.find('\0') != std::string::npos) {
        number = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    std::string where = path;
    // Forty passes bound the walk, so links that point at each other end in ELOOP instead of
    // looping for ever.
    for (int hop = 0; hop < 40; ++hop) {
        const std::size_t slash = where.rfind('/');
        // "out" splits into "." and "out", "/out" into "/" and "out", "a/b" into "a" and "b".
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : where.substr(0, slash);
        const std::string name = slash == std::string::npos ? where : where.substr(slash + 1);
        if (name.empty()) {
            // A trailing slash names a folder: what the kernel says it is.
            if (::stat(where.c_str(), &place.info) != 0) {
                number = errno;
                return false;
            }
            place.folder = where;
            place.name = ".";
            place.exists = true;
            return true;
        }
        // This comes before lstat because entries in that folder are links themselves: following
        // one would lead to the file and lose the descriptor with its position.
        if (const int fd = descriptorNumber(name); fd >= 0 && isOwnDescriptorFolder(folder)) {
            if (::fstat(fd, &place.info) != 0) {
                number = errno;
                return false;
            }
            place.descriptor = fd;
            place.exists = true;
            return true;
        }
        struct stat info {};
        if (::lstat(where.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                number = errno;
                return false;
            }
            // ENOENT can mean the folder is missing too; only a folder that exists makes this a
            // name that could be created.
            struct stat folderInfo {};
            if (::stat(folder.c_str(), &folderInfo) != 0) {
                number = errno;
                return false;
            }
            if (!S_ISDIR(folderInfo.st_mode)) {
                number = ENOTDIR;
                return false;
            }
            place.folder = folder;
            place.name = name;
            // With no file to describe, info holds the folder's status, which identityOf(path)
            // relies on.
            place.info = folderInfo;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            place.folder = folder;
            place.name = name;
            place.exists = true;
            place.info = info;
            return true;
        }
        if (!mayFollow(info, folder)) {
            number = kErrorForeignSymlink;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(where.c_str(), link, sizeof link);
        // readlink cuts a long target without an error, so a full buffer is taken as too long.
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof link) {
            number = length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        // readlink adds no terminating NUL, hence the explicit length. A relative target then
        // starts from the link's folder: "/a/b" linking to "../c" becomes "/a/../c".
        const std::string linked(link, static_cast<std::size_t>(length));
        where = linked.front() == '/' || slash == std::string::npos ? linked : where.substr(0, slash + 1) + linked;
    }
    number = ELOOP;
    return false;
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
}

std::optional<FileIdentity> identityOf(const std::string& path)
{
    NamedPlace place;
    int number = 0;
    if (!locateName(path, place, number))
        return std::nullopt;
    // A missing file has no inode yet, so its folder's identity plus newName stands for it.
    FileIdentity identity = identityOf(place.info);
    if (!place.exists)
        identity.newName = place.name;
    return identity;
}

} // namespace trovik
