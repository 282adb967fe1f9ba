// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputClash.h"

#include <optional>

namespace trovik {

namespace {

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

Error clash(std::string description, std::string path, std::string reason)
{
    return Error{kErrorOutputClash, "trovik.ExtractionRun", std::move(description), std::move(path),
                 std::move(reason), {}};
}

} // namespace

Error findOutputClash(FileSystem& files, const std::string& packagePath, const FileIdentity& package,
                      const OutputPath& xbi, const OutputPath& swup)
{
    const std::optional<FileIdentity> xbiIdentity = xbi.on ? files.identityOf(xbi.path) : std::nullopt;
    const std::optional<FileIdentity> swupIdentity = swup.on ? files.identityOf(swup.path) : std::nullopt;

    for (const auto& [output, identity] : {std::pair{&xbi, &xbiIdentity}, std::pair{&swup, &swupIdentity}}) {
        if (*identity == package)
            return clash(std::string("the ") + output->name + " file " + quoted(output->path) + " is the package "
                             + quoted(packagePath) + " itself",
                         output->path, "it is the package " + quoted(packagePath) + " itself");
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
