// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputClash.h"

#include "FileIdentity.h"

#include <optional>

#include <sys/stat.h>

namespace trovik {

namespace {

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
    const std::optional<FileIdentity> packageIdentity =
        ::fstat(package.descriptor(), &packageInfo) == 0 ? std::optional(identityOf(packageInfo)) : std::nullopt;
    const std::optional<FileIdentity> xbiIdentity = xbi.on ? identityOf(xbi.path) : std::nullopt;
    const std::optional<FileIdentity> swupIdentity = swup.on ? identityOf(swup.path) : std::nullopt;

    for (const auto& [output, identity] : {std::pair{&xbi, &xbiIdentity}, std::pair{&swup, &swupIdentity}}) {
        if (packageIdentity && *identity == packageIdentity)
            return clash(std::string("the ") + output->name + " file " + quoted(output->path) + " is the package "
                             + quoted(package.path()) + " itself",
                         output->path, "it is the package " + quoted(package.path()) + " itself");
    }
    if (xbiIdentity && *xbiIdentity == swupIdentity)
        return outputsAreOneFile(xbi, swup);
    return {};
}

Error outputsAreOneFile(const OutputPath& xbi, const OutputPath& swup)
{
    return clash(std::string("the ") + xbi.name + " file " + quoted(xbi.path) + " and the " + swup.name + " file "
                     + quoted(swup.path) + " are the same file",
                 swup.path, std::string("it is the same file as the ") + xbi.name + " file " + quoted(xbi.path));
}

} // namespace trovik
