// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeekBinary.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

namespace trovik {

namespace {

// The first read of a window longer than this; a window of one 8 KiB block is read whole.
constexpr std::size_t kFirstPiece = std::size_t(64) << 10;

// The one window loop of both searches: with found set it goes on past each occurrence to the end.
SeekResult search(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                  std::size_t windowLength, const SeekSink& before, const SeekFound& found, SearchWindows* reused)
{
    assert(!sought.empty() && sought.size() < windowLength);
    assert(!(before && found));
    const std::size_t overlap = sought.size();

    // Two windows take turns, so that the bytes handed to the sink stay as they are until its next
    // call: it may still be writing them while the next window is read. The last bytes of a window
    // start the next one, so each byte is read from the file once and a window that shares bytes
    // with the one before it still costs one read.
    SearchWindows own;
    SearchWindows& pair = reused != nullptr ? *reused : own;
    const std::span<unsigned char> windows[2] = {pair.window(0, windowLength), pair.window(1, windowLength)};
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
            const std::span<unsigned char> window = windows[turn];
            SeekResult result;
            std::size_t filled = held;
            const void* match = nullptr; // the first occurrence, for a search that stops there
            if (found) {
                // A listing reads every byte anyway: the window whole.
                const std::int64_t got = package.read(window.data() + held, window.size() - held, result.error);
                if (got < 0) {
                    result.status = SeekStatus::Failed;
                    return result;
                }
                filled += static_cast<std::size_t>(got);
            } else {
                // A long window is read in pieces, the first of kFirstPiece bytes and each next one
                // as long as all before it, each searched as it comes: a marker near the start of a
                // small package then costs no read of the megabyte behind it, which the XBI copy
                // reads anyway.
                std::size_t searchedTo = 0; // where a match that the next piece completes can begin
                for (std::size_t piece = std::min(kFirstPiece, window.size() - held); filled < window.size();) {
                    const std::size_t want = std::min(piece, window.size() - filled);
                    const std::int64_t got = package.read(window.data() + filled, want, result.error);
                    if (got < 0) {
                        result.status = SeekStatus::Failed;
                        return result;
                    }
                    filled += static_cast<std::size_t>(got);
                    // glibc's memmem compares byte for byte with a skip table, and vectorised.
                    match = ::memmem(window.data() + searchedTo, filled - searchedTo, sought.data(), sought.size());
                    if (match != nullptr || static_cast<std::size_t>(got) < want)
                        break;
                    searchedTo = filled - (overlap - 1);
                    piece = filled;
                }
            }
            // No new byte: the window before held the file's last byte, or the file is empty.
            if (filled == held)
                return ended(start + static_cast<std::int64_t>(held));
            const std::int64_t readUpTo = start + static_cast<std::int64_t>(filled);
            if (match != nullptr) {
                const auto ahead = static_cast<std::size_t>(static_cast<const unsigned char*>(match) - window.data());
                if (before && ahead > 0 && !handOver(window.data(), ahead, result.error))
                    return {SeekStatus::Failed, -1, std::move(result.error), readUpTo, {}};
                foundFrom = ahead;
                foundTo = filled;
                return {SeekStatus::Found, start + static_cast<std::int64_t>(ahead), {}, readUpTo, {}};
            }
            for (auto from = static_cast<std::size_t>(std::max<std::int64_t>(0, searchFrom - start));
                 found && from + overlap <= filled;) {
                const void* next = ::memmem(window.data() + from, filled - from, sought.data(), sought.size());
                if (next == nullptr)
                    break;
                const auto ahead = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - window.data());
                const std::int64_t offset = start + static_cast<std::int64_t>(ahead);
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
                return {SeekStatus::Failed, -1, std::move(result.error), readUpTo, {}};
            if (step && !step(readUpTo))
                return {SeekStatus::Stopped, -1, {}, readUpTo, {}};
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
        return {SeekStatus::Failed, -1, std::move(error), searched.searchedUpTo, {}};
    // Only now: until the sink's last call the window may still be being written from.
    if (searched.status == SeekStatus::Found && !found) {
        const std::span<unsigned char> window = windows[turn];
        searched.readPast.assign(window.begin() + static_cast<std::ptrdiff_t>(foundFrom),
                                 window.begin() + static_cast<std::ptrdiff_t>(foundTo));
    }
    return searched;
}

} // namespace

SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      std::size_t windowLength, const SeekSink& before, SearchWindows* windows)
{
    return search(package, sought, step, windowLength, before, {}, windows);
}

SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      const SeekFound& found, std::size_t windowLength)
{
    assert(found);
    return search(package, sought, step, windowLength, {}, found, nullptr);
}

} // namespace trovik
