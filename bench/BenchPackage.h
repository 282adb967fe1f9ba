// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace trovik::bench {

// What a package holds around its marker: a repeating pattern of bytes from 0x80 up, which the
// search skips at full speed; noise, in which the marker's first byte comes about once in 256;
// or holes, so that a package of several GiB costs no disk.
enum class Filling { Pattern, Noise, Holes };

// Writes a package of size bytes with the marker at markerAt. Returns false with errno set when
// it cannot.
bool makePackage(const std::filesystem::path& path, std::int64_t size, std::int64_t markerAt,
                 Filling filling = Filling::Pattern);

double median(std::vector<double> values);

} // namespace trovik::bench
