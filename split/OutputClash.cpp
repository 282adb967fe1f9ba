// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputClash.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace trovik {

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Where a file that does not exist yet would be created: dangling symlinks followed, the folder
// resolved where it exists.
fs::path creationPath(const std::string& path)
{
    std::error_code ec;
    fs::path where = fs::absolute(path, ec);
    if (ec)
        return fs::path(path).lexically_normal();
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(where, ec)); ++hop) {
        const fs::path target = fs::read_symlink(where, ec);
        if (ec)
            break;
        where = target.is_absolute() ? target : where.parent_path() / target;
    }
    char resolved[PATH_MAX];
    if (::realpath(where.parent_path().c_str(), resolved) != nullptr)
        return (fs::path(resolved) / where.filename()).lexically_normal();
    return where.lexically_normal();
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

Error clash(std::string description, std::string path, std::string reason)
{
    return Error{kErrorOutputClash, "trovik.ExtractionRun", std::move(description), std::move(path),
                 std::move(reason)};
}

} // namespace

Error findOutputClash(const BinaryFile& package, const OutputPath& xbi, const OutputPath& swup)
{
    struct stat packageInfo {};
    const bool packageKnown = ::fstat(package.descriptor(), &packageInfo) == 0;
    const FileIdentity packageIdentity{packageInfo.st_dev, packageInfo.st_ino};

    const std::optional<FileIdentity> xbiIdentity = xbi.on ? identityOf(xbi.path) : std::nullopt;
    const std::optional<FileIdentity> swupIdentity = swup.on ? identityOf(swup.path) : std::nullopt;

    for (const auto* output : {&xbi, &swup}) {
        const auto& identity = output == &xbi ? xbiIdentity : swupIdentity;
        if (output->on && packageKnown && identity && *identity == packageIdentity)
            return clash(std::string("the ") + output->name + " file " + quoted(output->path) + " is the package "
                             + quoted(package.path()) + " itself",
                         output->path, "it is the package " + quoted(package.path()) + " itself");
    }
    if (!xbi.on || !swup.on)
        return {};
    bool same = false;
    if (xbiIdentity && swupIdentity)
        same = *xbiIdentity == *swupIdentity;
    else if (!xbiIdentity && !swupIdentity)
        same = creationPath(xbi.path) == creationPath(swup.path);
    return same ? outputsAreOneFile(xbi, swup) : Error{};
}

Error outputsAreOneFile(const OutputPath& xbi, const OutputPath& swup)
{
    return clash(std::string("the ") + xbi.name + " file " + quoted(xbi.path) + " and the " + swup.name + " file "
                     + quoted(swup.path) + " are the same file",
                 swup.path, std::string("it is the same file as the ") + xbi.name + " file " + quoted(xbi.path));
}

} // namespace trovik
