// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "SearchWindows.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace trovik {

// Bytes a search window holds unless the caller asks for more; consecutive windows overlap by the
// length of the string sought.
inline constexpr std::size_t kSearchWindowLength = 8192;

enum class SeekStatus { Found, NotFound, Failed, Stopped };

struct SeekResult {
    SeekStatus status = SeekStatus::NotFound;
    std::int64_t offset = -1; // the first occurrence, when Found
    Error error;              // when Failed
    std::int64_t searchedUpTo = 0; // bytes of the package read by the search
    // When Found: the bytes read from the occurrence on, up to where the search stopped reading,
    // so that a package that can be read only once (a pipe) loses none of them.
    std::vector<unsigned char> readPast;
};

// Called after every window without a match with the offset just past that window;
// returning false ends the search with Stopped.
using SeekStep = std::function<bool(std::int64_t searchedUpTo)>;

// Receives the bytes before the first occurrence as the search passes them, in order and each
// once, before the step of their window; returning false (with error set) ends the search with
// Failed. Once the search has found the string, it has handed over every byte before it. The
// bytes stay as they are until the sink's next call, so a sink may write them while the search
// reads on. However the search ends, unless the sink failed, it calls the sink once more with no
// bytes (a null pointer): by its return the sink is done with every byte, and a false fails the
// search.
using SeekSink = std::function<bool(const unsigned char* bytes, std::size_t length, Error& error)>;

// Finds the first occurrence of sought (1 to windowLength - 1 bytes) in package, reading it from
// its current position, which must be 0, in windows of windowLength bytes. Leaves the read
// position wherever it ended. It reads into windows where given, else into a pair of its own.
SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      std::size_t windowLength = kSearchWindowLength, const SeekSink& before = {},
                      SearchWindows* windows = nullptr);

// Told of each occurrence, in order of their offsets; returning false ends the search there.
using SeekFound = std::function<bool(std::int64_t offset)>;

// The same search going on to the package's end: found hears of every occurrence, overlapping
// ones included (each offset once, also where windows share bytes), and step runs after every
// window that does not end the search. The result is Found with the first offset when there was
// one; searchedUpTo tells the bytes read in all, the package's length once it reached the end.
SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      const SeekFound& found, std::size_t windowLength = kSearchWindowLength);

} // namespace trovik
