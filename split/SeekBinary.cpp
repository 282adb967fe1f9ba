// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeekBinary.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

namespace trovik {

namespace {

// The one window loop of both searches: with found set it goes on past each occurrence to the end.
SeekResult search(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                  std::size_t windowLength, const SeekSink& before, const SeekFound& found)
{
    assert(!sought.empty() && sought.size() < windowLength);
    assert(!(before && found));
    const std::size_t overlap = sought.size();

    // Two windows take turns, so that the bytes handed to the sink stay as they are until its next
    // call: it may still be writing them while the next window is read. The last bytes of a window
    // start the next one, so each byte is read from the file once and a window that shares bytes
    // with the one before it still costs one read.
    std::vector<unsigned char> windows[2] = {std::vector<unsigned char>(windowLength),
                                             std::vector<unsigned char>(windowLength)};
    bool sinkFailed = false;
    const auto handOver = [&](const unsigned char* bytes, std::size_t length, Error& error) {
        sinkFailed = !before(bytes, length, error);
        return !sinkFailed;
    };
    std::size_t turn = 0;
    std::size_t foundFrom = 0; // where the occurrence starts in windows[turn], when found
    std::size_t foundTo = 0;   // and the end of what that window holds
    SeekResult searched = [&]() -> SeekResult {
        std::size_t held = 0;  // bytes of the window carried over from the one before
        std::int64_t start = 0; // file offset of window[0]
        std::int64_t first = -1; // the first occurrence told to found
        // Offsets below this were searched already: the window that shared its last bytes with
        // this one may have found an occurrence in them, or one began just before.
        std::int64_t searchFrom = 0;
        const auto ended = [&first](std::int64_t readUpTo) {
            SeekResult result;
            result.status = first < 0 ? SeekStatus::NotFound : SeekStatus::Found;
            result.offset = first;
            result.searchedUpTo = readUpTo;
            return result;
        };
        for (;;) {
            std::vector<unsigned char>& window = windows[turn];
            SeekResult result;
            const std::int64_t got = package.read(window.data() + held, window.size() - held, result.error);
            if (got < 0) {
                result.status = SeekStatus::Failed;
                return result;
            }
            // No new byte: the window before held the file's last byte, or the file is empty.
            if (got == 0)
                return ended(start + static_cast<std::int64_t>(held));
            const std::size_t filled = held + static_cast<std::size_t>(got);
            const std::int64_t readUpTo = start + static_cast<std::int64_t>(filled);
            // glibc's memmem compares byte for byte with a skip table, and vectorised.
            auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, searchFrom - start));
            while (from + overlap <= filled) {
                const void* match = ::memmem(window.data() + from, filled - from, sought.data(), sought.size());
                if (match == nullptr)
                    break;
                const auto ahead = static_cast<std::size_t>(static_cast<const unsigned char*>(match) - window.data());
                const std::int64_t offset = start + static_cast<std::int64_t>(ahead);
                if (!found) {
                    if (before && ahead > 0 && !handOver(window.data(), ahead, result.error))
                        return {SeekStatus::Failed, -1, std::move(result.error), readUpTo};
                    foundFrom = ahead;
                    foundTo = filled;
                    return {SeekStatus::Found, offset, {}, readUpTo};
                }
                if (first < 0)
                    first = offset;
                if (!found(offset))
                    return ended(readUpTo);
                // The next one may begin inside this one.
                from = ahead + 1;
                searchFrom = offset + 1;
            }
            // A window without a match that does not reach the end: all but its last bytes lie before
            // any occurrence, which can only begin in the bytes carried over to the next window.
            if (filled == window.size() && before && !handOver(window.data(), filled - overlap, result.error))
                return {SeekStatus::Failed, -1, std::move(result.error), readUpTo};
            if (step && !step(readUpTo))
                return {SeekStatus::Stopped, -1, {}, readUpTo};
            if (filled < window.size())
                return ended(readUpTo);
            turn = 1 - turn;
            std::memcpy(windows[turn].data(), window.data() + window.size() - overlap, overlap);
            held = overlap;
            start += static_cast<std::int64_t>(window.size() - overlap);
        }
    }();
    // The sink may still be writing what it was given; the call without bytes waits for that, and
    // a write that failed meanwhile fails the search as it would have at its own call.
    if (Error error; before && !sinkFailed && !before(nullptr, 0, error))
        return {SeekStatus::Failed, -1, std::move(error), searched.searchedUpTo};
    // Only now: until the sink's last call the window may still be being written from.
    if (searched.status == SeekStatus::Found) {
        std::vector<unsigned char>& window = windows[turn];
        window.resize(foundTo);
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(foundFrom));
        searched.readPast = std::move(window);
    }
    return searched;
}

} // namespace

SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      std::size_t windowLength, const SeekSink& before)
{
    return search(package, sought, step, windowLength, before, {});
}

SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      const SeekFound& found, std::size_t windowLength)
{
    assert(found);
    return search(package, sought, step, windowLength, {}, found);
}

} // namespace trovik
