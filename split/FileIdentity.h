// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace trovik {

// What makes two names one file: the volume the file lies on and its number there (device and
// inode; volume serial and file index). For a name not there yet, those of its folder together
// with the name.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::string newName; // empty for a file that exists

    auto operator<=>(const FileIdentity&) const = default;
};

} // namespace trovik
