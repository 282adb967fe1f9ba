// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputClash.h"

#include <optional>

namespace trovik {

Error findOutputClash(FileSystem& files, const std::string& packagePath, const FileIdentity& package,
                      const OutputPath& xbi, const OutputPath& swup)
{
    const std::optional<FileIdentity> xbiIdentity = xbi.on ? files.identityOf(xbi.path) : std::nullopt;
    const std::optional<FileIdentity> swupIdentity = swup.on ? files.identityOf(swup.path) : std::nullopt;

    for (const auto& [output, identity] : {std::pair{&xbi, &xbiIdentity}, std::pair{&swup, &swupIdentity}}) {
        if (*identity == package) {
            Error error{Operation::Split, output->path, kErrorOutputClash, output->role};
            error.package = packagePath;
            return error;
        }
    }
    if (xbiIdentity && *xbiIdentity == swupIdentity)
        return outputsAreOneFile(xbi, swup);
    return {};
}

Error outputsAreOneFile(const OutputPath& xbi, const OutputPath& swup)
{
    Error error{Operation::Split, swup.path, kErrorOutputClash, swup.role};
    error.otherOutput = xbi.path;
    return error;
}

} // namespace trovik
