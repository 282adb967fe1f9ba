// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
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

// Where path leads, as an identity; none when it cannot be followed (a missing folder, a loop).
std::optional<FileIdentity> identityOf(const std::string& path);
// True when both names lead to one file, or to one name not yet there, however they are spelled.
bool leadToOneFile(const std::string& a, const std::string& b);

} // namespace trovik
