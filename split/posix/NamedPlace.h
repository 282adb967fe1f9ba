// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileIdentity.h"

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace trovik {

// Where a name leads once everything the system would follow has been followed.
struct NamedPlace {
    // A descriptor of this process that the name reaches (/dev/stdout, /dev/fd/N, /proc/self/fd/N),
    // or -1. Such a name is the descriptor, whatever file it is open on.
    int descriptor = -1;
    // Otherwise the folder (as a path) and the final name in it, symlinks followed, also a
    // dangling one to the name it would create.
    std::string folder;
    std::string name;
    bool exists = false;
    struct stat info {}; // what the name or the descriptor holds, when it exists
};

// Follows path to where it leads. Symlinks are followed here as the kernel would, including its
// rule for sticky world-writable folders (such as /tmp): a symlink there is followed only when it
// belongs to the caller or to the folder's owner; another one fails with kErrorForeignSymlink.
// Returns false with number set (an errno value or that code) when it cannot.
bool locateName(const std::string& path, NamedPlace& place, int& number);

FileIdentity identityOf(const struct stat& info);

} // namespace trovik
