// SPDX-License-Identifier: GPL-3.0-or-later
#include "NamedPlace.h"

#include "Error.h"

#include <cerrno>
#include <climits>

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace trovik {

namespace {

// A name that leads nowhere cannot be opened: the failure is the open's.
bool fail(Error& failure, const std::string& path, int number, std::string missingFolder = {})
{
    failure = Error{Operation::Open, path, number};
    failure.missingFolder = std::move(missingFolder);
    return false;
}

// The folder part of a path as it is spelled: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileIdentity newNameIn(const struct stat& folder, const std::string& name)
{
    FileIdentity identity = identityOf(folder);
    identity.newName = name;
    return identity;
}

PlaceKind kindOf(mode_t mode)
{
    return S_ISREG(mode) ? PlaceKind::RegularFile : S_ISDIR(mode) ? PlaceKind::Folder : PlaceKind::Other;
}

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

// Names there are the kernel's, not files a run could put beside or replace.
bool inKernelFileSystem(const std::string& folder)
{
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 && (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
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

// A place followed to is Other where the kernel, asked for the name as given, finds something
// else there, or where it lies among the kernel's own names.
void checkWithTheKernel(const std::string& path, NamedPlace& named)
{
    Place& place = named.place;
    struct stat direct {};
    const bool present = ::stat(path.c_str(), &direct) == 0;
    const bool agrees = place.kind == PlaceKind::Missing ? !present : present && identityOf(direct) == place.identity;
    if (!agrees) {
        place = Place{PlaceKind::Other, {}, {}, present ? identityOf(direct) : place.identity};
        if (present)
            named.info = direct;
    } else if (inKernelFileSystem(place.folder)) {
        place.kind = PlaceKind::Other;
    }
}

} // namespace

bool locateName(const std::string& path, NamedPlace& named, Error& failure)
{
    named = {};
    failure = {};
    if (path.empty())
        return fail(failure, path, ENOENT);
    if (path.find('\0') != std::string::npos)
        return fail(failure, path, EINVAL); // the system would cut the name there
    std::string where = path;
    for (int hop = 0; hop < 40; ++hop) {
        const std::size_t slash = where.rfind('/');
        const std::string folder = folderOf(where);
        const std::string name = slash == std::string::npos ? where : where.substr(slash + 1);
        if (name.empty()) {
            // A trailing slash names a folder: what the kernel says it is.
            if (::stat(where.c_str(), &named.info) == 0) {
                named.place = Place{kindOf(named.info.st_mode), where, ".", identityOf(named.info)};
                return true;
            }
            if (errno != ENOENT)
                return fail(failure, path, errno);
            // Not there yet: a name in a folder that is, which only a folder could take.
            std::string bare = where;
            while (bare.size() > 1 && bare.back() == '/')
                bare.pop_back();
            const std::string above = folderOf(bare);
            if (::stat(above.c_str(), &named.info) != 0 || !S_ISDIR(named.info.st_mode))
                return fail(failure, path, ENOENT, bare);
            const std::string last = bare.substr(bare.rfind('/') == std::string::npos ? 0 : bare.rfind('/') + 1);
            named.place = Place{PlaceKind::Missing, above, last, newNameIn(named.info, last)};
            return true;
        }
        if (const int fd = descriptorNumber(name); fd >= 0 && isOwnDescriptorFolder(folder)) {
            if (::fstat(fd, &named.info) != 0)
                return fail(failure, path, errno);
            named.descriptor = fd;
            named.place = Place{PlaceKind::Other, {}, {}, identityOf(named.info)};
            return true;
        }
        struct stat info {};
        if (::lstat(where.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return fail(failure, path, errno);
            if (::stat(folder.c_str(), &named.info) != 0) {
                const int number = errno;
                return fail(failure, path, number, number == ENOENT ? folder : std::string());
            }
            if (!S_ISDIR(named.info.st_mode))
                return fail(failure, path, ENOTDIR);
            named.place = Place{PlaceKind::Missing, folder, name, newNameIn(named.info, name)};
            checkWithTheKernel(path, named);
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            named.info = info;
            named.place = Place{kindOf(info.st_mode), folder, name, identityOf(info)};
            checkWithTheKernel(path, named);
            return true;
        }
        if (!mayFollow(info, folder))
            return fail(failure, path, kErrorForeignSymlink);
        char link[PATH_MAX];
        const ssize_t length = ::readlink(where.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof link)
            return fail(failure, path, length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG);
        const std::string linked(link, static_cast<std::size_t>(length));
        where = linked.front() == '/' || slash == std::string::npos ? linked : where.substr(0, slash + 1) + linked;
    }
    return fail(failure, path, ELOOP);
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
}

} // namespace trovik
