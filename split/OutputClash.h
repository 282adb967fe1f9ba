// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileIdentity.h"
#include "FileSystem.h"

#include <string>

namespace trovik {

// One output of a run as the clash check sees it.
struct OutputPath {
    bool on = false;
    std::string path;
    OutputRole role = OutputRole::None;
};

// Refuses an output that is the open package itself, or two outputs that are one file, however
// the paths are spelled (symlinks, hard links, relative paths). Returns an Error with
// kErrorOutputClash about the output and the second name (the package, or the other output), or
// an empty Error when nothing clashes.
// package is the open package's identity, packagePath its name.
Error findOutputClash(FileSystem& files, const std::string& packagePath, const FileIdentity& package,
                      const OutputPath& xbi, const OutputPath& swup);

// The same refusal for two outputs found to be one file only once both are open (two new names
// that one file system takes for the same, such as different letter case on FAT).
Error outputsAreOneFile(const OutputPath& xbi, const OutputPath& swup);

} // namespace trovik
