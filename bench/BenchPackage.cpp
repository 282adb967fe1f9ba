// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchPackage.h"

#include "Marker.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace trovik::bench {

namespace {

// Builds packages of a chosen size and takes medians of timings. makePackage lays down the filling
// first, by repeating one block of 1 MiB or by leaving a hole, and then writes the marker over it,
// so the filling cannot overwrite the marker.
std::vector<unsigned char> blockOf(Filling filling)
{
    std::vector<unsigned char> block(std::size_t(1) << 20);
    unsigned state = 12345;
    for (std::size_t i = 0; i < block.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Noise takes the top byte because the low bits of such a generator repeat soonest. In the
        // pattern, i = 19 gives 133 % 128 = 5 and so 0x85.
        block[i] = static_cast<unsigned char>(filling == Filling::Noise ? state >> 24 : 0x80 | (i * 7 % 128));
    }
    return block;
}

} // namespace

bool makePackage(const std::filesystem::path& path, std::int64_t size, std::int64_t markerAt, Filling filling)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = true;
    if (filling == Filling::Holes) {
        written = ::ftruncate(fd, size) == 0;
    } else {
        const std::vector<unsigned char> block = blockOf(filling);
        for (std::int64_t at = 0; written && at < size;) {
            // A size of 1.5 MiB is written as 1048576 bytes, then 524288.
            const auto length = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), size - at));
            written = ::pwrite(fd, block.data(), length, at) == static_cast<ssize_t>(length);
            at += static_cast<std::int64_t>(length);
        }
    }
    const std::vector<unsigned char> marker = buildMarker();
    // The caller must keep markerAt plus the marker's length within size, or this write lengthens
    // the file.
    written = written && ::pwrite(fd, marker.data(), marker.size(), markerAt) == static_cast<ssize_t>(marker.size());
    const bool closed = ::close(fd) == 0;
    return written && closed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Needs at least one value; 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace trovik::bench
