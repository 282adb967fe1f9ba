// SPDX-License-Identifier: GPL-3.0-or-later
#include "SeekBinary.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace trovik {

namespace {

// The first read of a window longer than this; the window's own 8 KiB ones are read whole.
constexpr std::size_t kFirstPiece = std::size_t(64) << 10;

} // namespace

SeekResult SeekBinary(PackageFile& package, std::span<const unsigned char> sought, const SeekStep& step,
                      std::size_t windowLength, const SeekSink& before, SearchWindows* reused)
{
    assert(!sought.empty() && sought.size() < windowLength);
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
    const SeekResult searched = [&]() -> SeekResult {
        std::size_t turn = 0;
        std::size_t held = 0;  // bytes of the window carried over from the one before
        std::int64_t start = 0; // file offset of window[0]
        for (;;) {
            const std::span<unsigned char> window = windows[turn];
            SeekResult result;
            // A long window is read in pieces, the first of kFirstPiece bytes and each next one as
            // long as all before it, each searched as it comes: a marker near the start of a small
            // package then costs no read of the megabyte behind it, which the XBI copy reads anyway.
            std::size_t filled = held;
            std::size_t searchedTo = 0; // where a match that the next piece completes can begin
            const void* found = nullptr;
            for (std::size_t piece = std::min(kFirstPiece, window.size() - held); filled < window.size();) {
                const std::size_t want = std::min(piece, window.size() - filled);
                const std::int64_t got = package.read(window.data() + filled, want, result.error);
                if (got < 0) {
                    result.status = SeekStatus::Failed;
                    return result;
                }
                filled += static_cast<std::size_t>(got);
                // glibc's memmem compares byte for byte with a skip table, and vectorised.
                found = ::memmem(window.data() + searchedTo, filled - searchedTo, sought.data(), sought.size());
                if (found != nullptr || static_cast<std::size_t>(got) < want)
                    break;
                searchedTo = filled - (overlap - 1);
                piece = filled;
            }
            // No new byte: the window before held the file's last byte, or the file is empty.
            if (filled == held)
                return {};
            if (found != nullptr) {
                const auto ahead = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - window.data());
                if (before && ahead > 0 && !handOver(window.data(), ahead, result.error))
                    return {SeekStatus::Failed, -1, std::move(result.error)};
                return {SeekStatus::Found, start + static_cast<std::int64_t>(ahead), {}};
            }
            // A window without a match that does not reach the end: all but its last bytes lie before
            // any occurrence, which can only begin in the bytes carried over to the next window.
            if (filled == window.size() && before && !handOver(window.data(), filled - overlap, result.error))
                return {SeekStatus::Failed, -1, std::move(result.error)};
            if (step && !step(start + static_cast<std::int64_t>(filled)))
                return {SeekStatus::Stopped, -1, {}};
            if (filled < window.size())
                return {};
            turn = 1 - turn;
            std::memcpy(windows[turn].data(), window.data() + window.size() - overlap, overlap);
            held = overlap;
            start += static_cast<std::int64_t>(window.size() - overlap);
        }
    }();
    // The sink may still be writing what it was given; the call without bytes waits for that, and
    // a write that failed meanwhile fails the search as it would have at its own call.
    if (Error error; before && !sinkFailed && !before(nullptr, 0, error))
        return {SeekStatus::Failed, -1, std::move(error)};
    return searched;
}

} // namespace trovik
