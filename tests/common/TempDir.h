// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace trovik::test {

// A scratch folder of its own for one test, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

using Bytes = std::vector<unsigned char>;

void writeFile(const std::filesystem::path& file, const Bytes& content);
Bytes readFile(const std::filesystem::path& file);

// The 31-byte marker that starts the firmware image.
Bytes marker();

// The parts one after the other, as a package is laid out.
Bytes concat(std::initializer_list<Bytes> parts);

// Bytes that never contain the marker by accident (a repeating non-text pattern).
Bytes filler(std::size_t length, unsigned seed = 0);

#ifndef _WIN32
// Everything a descriptor gives until its end (or an error such as EIO from a closed terminal).
std::string readToEnd(int fd);
#endif

} // namespace trovik::test
