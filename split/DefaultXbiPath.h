// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace trovik {

struct DerivedXbiPath {
    std::string path;
    // False when the rule ran out of characters or dropped a separator ('/'; on Windows '\\' and
    // ':' too): the path then names a file outside the package's folder ("dir/ab" gives "dirxbi")
    // or holds nothing of its name.
    bool besidePackage = false;
};

// The XBI path proposed for a package: the package path without its last three characters,
// followed by "xbi" ("update.exe" gives "update.xbi", "package" gives "packxbi"). The path is
// bytes in the file-name encoding, UTF-8: a character of several bytes is dropped whole, and a
// byte that starts no valid UTF-8 sequence counts as one character. A path of fewer than three
// characters loses all it has.
DerivedXbiPath defaultXbiPath(const std::string& packagePath);

} // namespace trovik
