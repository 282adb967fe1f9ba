// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "Worker.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace trovik {

// Writes the pieces handed to it into a file on a second thread, one piece at a time, so that the
// caller reads and searches the next piece while the file takes this one: with the bytes passing
// through memory, writing them is most of the work, and it no longer waits for the rest. The file
// is the thread's until finish(); no one else may touch it meanwhile. The thread is a Worker's:
// the signals that ask the program to stop still reach the caller's thread and its reads, and
// where no thread can be started each piece is written at once instead.
class WriteBehind {
public:
    // What the thread does with each piece; false (with error set) fails it.
    using Piece = std::function<bool(const unsigned char* bytes, std::size_t length, Error& error)>;

    explicit WriteBehind(OutputTarget& file);
    // The same for any work on the pieces (hashing them), done in order on the thread.
    explicit WriteBehind(Piece piece);
    ~WriteBehind(); // waits for the piece on its way
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits until fewer than ahead pieces are on their way (by default: until the piece before is
    // written), then hands this one over. The bytes must stay as they are until ahead more calls
    // have returned, or finish(). Returns false with error set once a piece failed; that piece and
    // every one after it count as not written.
    bool write(const unsigned char* bytes, std::size_t length, Error& error, std::size_t ahead = 1);
    // Waits until the piece on its way is written; false with error set when
    // a piece failed. The file is the caller's again.
    bool finish(Error& error);
    // True once the piece on its way is written, waiting up to timeout for that.
    bool idleWithin(std::chrono::milliseconds timeout) { return worker_.waitFor(timeout); }

private:
    Piece piece_;
    // The first piece that failed: set on the worker's thread before failed_, read only after it.
    Error failure_;
    std::atomic<bool> failed_{false};
    Worker worker_; // last: it goes first, once the piece on its way is written
};

} // namespace trovik
