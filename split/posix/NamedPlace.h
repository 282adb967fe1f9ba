// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileIdentity.h"
#include "FileSystem.h"

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace trovik {

// Where a name leads once everything the system would follow has been followed, with what the
// Linux side needs beyond what every system tells.
struct NamedPlace {
    Place place;
    // A descriptor of this process that the name reaches (/dev/stdout, /dev/fd/N, /proc/self/fd/N),
    // or -1. Such a name is the descriptor, whatever file it is open on.
    int descriptor = -1;
    // What the name, the descriptor, or for a name not there yet its folder, holds.
    struct stat info {};
};

// The resolver of this system. Symlinks are followed here as the kernel would, a dangling one to
// the name it would create, including its rule for sticky world-writable folders (such as /tmp):
// a symlink there is followed only when it belongs to the caller or to the folder's owner;
// another one fails with kErrorForeignSymlink. What the kernel itself finds under the name must
// be the place followed to, or the name is one it leads elsewhere by itself (a link of /proc to
// another process's pipe): such a place, like a device or a name of /proc or /sys, is Other.
// Returns false with failure set when the name leads nowhere (a failure to open path).
bool locateName(const std::string& path, NamedPlace& named, Error& failure);

FileIdentity identityOf(const struct stat& info);

} // namespace trovik
