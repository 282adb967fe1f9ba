// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <optional>
#include <string>

namespace trovik::cli {

// What a package's name is, for making the XBI name from it.
enum class PackageName {
    FileInFolder, // a regular file reached through real folders: a sibling name belongs to the user
    Directory,
    Missing,      // nothing there, or the system refuses to tell: the run reports why
    NotAFile,     // a device, a pipe or socket, or a name of /proc or /sys (/dev/stdin, /dev/fd/3)
};

PackageName classifyPackageName(const std::string& path);

// The folder, as the path names it (symlinks of the last name followed), that does not exist, or
// nothing when it exists or the path names no folder.
std::optional<std::string> missingFolder(const std::string& path);

// True when the system's error number says that a name leads nowhere (on Windows also: a
// folder on its way is missing).
bool leadsNowhere(int number);

// "the folder "nodir" does not exist"
std::string missingFolderReason(const std::string& folder);

// What opening path as an output would refuse, found without creating or changing anything: a
// missing or unwritable folder, a folder in the file's place, a file that may not be written.
// Returns an empty Error when nothing stands in the way that can be seen beforehand.
Error checkOutput(const std::string& path);

} // namespace trovik::cli
