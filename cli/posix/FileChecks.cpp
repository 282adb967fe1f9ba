// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileChecks.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace trovik::cli {

namespace {

constexpr const char* kSource = "trovik.cli";
constexpr int kMostLinks = 40; // as many as the kernel follows before it gives up (ELOOP)

// The folder part of a path as it is spelled: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One hop of a symlink, read relative to the folder of the link. Empty when it cannot be read.
std::string linkTarget(const std::string& link)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer)
        return {};
    const std::string target(buffer, static_cast<std::size_t>(length));
    return target.front() == '/' || link.find('/') == std::string::npos ? target : folderOf(link) + "/" + target;
}

// The name that the last name of path leads to once every symlink there is followed; path itself
// when it is no symlink, or when a link cannot be read (the system's own error tells then).
std::string followLinks(const std::string& path)
{
    std::string where = path;
    struct stat info {};
    for (int hop = 0; hop < kMostLinks && ::lstat(where.c_str(), &info) == 0 && S_ISLNK(info.st_mode); ++hop) {
        std::string next = linkTarget(where);
        if (next.empty())
            break;
        where = std::move(next);
    }
    return where;
}

bool inKernelFileSystem(const std::string& folder)
{
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0
        && (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC);
}

Error failure(int number, const std::string& path)
{
    return fileError(number, kSource, "cannot open", path, std::strerror(number));
}

// A new file in folder needs the folder to exist, to be one, and to let us create names in it.
Error checkFolderFor(const std::string& path, const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return fileError(ENOENT, kSource, "cannot open", path, missingFolderReason(folder));
        return failure(errno, path);
    }
    if (!S_ISDIR(info.st_mode))
        return failure(ENOTDIR, path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return failure(errno, path);
    return {};
}

} // namespace

PackageName classifyPackageName(const std::string& path)
{
    // /dev/stdin is a link into /proc: every hop is looked at, not only where the links end.
    std::string where = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        if (inKernelFileSystem(folderOf(where)))
            return PackageName::NotAFile;
        struct stat info {};
        if (::lstat(where.c_str(), &info) != 0)
            return PackageName::Missing;
        if (S_ISLNK(info.st_mode)) {
            where = linkTarget(where);
            if (where.empty())
                return PackageName::Missing;
            continue;
        }
        if (S_ISDIR(info.st_mode))
            return PackageName::Directory;
        return S_ISREG(info.st_mode) ? PackageName::FileInFolder : PackageName::NotAFile;
    }
    return PackageName::Missing;
}

std::optional<std::string> missingFolder(const std::string& path)
{
    const std::string target = followLinks(path);
    if (target.find('/') == std::string::npos)
        return std::nullopt;
    const std::string folder = folderOf(target);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 || errno != ENOENT)
        return std::nullopt;
    return folder;
}

bool leadsNowhere(int number)
{
    return number == ENOENT;
}

std::string missingFolderReason(const std::string& folder)
{
    return "the folder \"" + folder + "\" does not exist";
}

Error checkOutput(const std::string& path)
{
    // Where the name leads now, as the kernel sees it (/dev/stdout included).
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return failure(EISDIR, path);
        // A plain file is replaced by a new one made beside it, where symlinks lead.
        if (S_ISREG(info.st_mode)) {
            if (Error folder = checkFolderFor(path, folderOf(followLinks(path))); folder.failed())
                return folder;
        }
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return failure(errno, path);
        return {};
    }
    if (errno != ENOENT)
        return failure(errno, path);
    // A name ending in "/" is no file to create: it fails as a folder, unless the folder it would
    // be in is missing as well.
    if (path.back() == '/') {
        std::string folder = path;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        struct stat above {};
        if (::stat(folderOf(folder).c_str(), &above) != 0 && errno == ENOENT)
            return fileError(ENOENT, kSource, "cannot open", path, missingFolderReason(folderOf(path)));
        return failure(EISDIR, path);
    }
    return checkFolderFor(path, folderOf(followLinks(path)));
}

} // namespace trovik::cli
