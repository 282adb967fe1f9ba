// SPDX-License-Identifier: GPL-3.0-or-later
#include "WriteBehind.h"

#include <utility>

namespace trovik {

WriteBehind::WriteBehind(OutputTarget& file)
    : WriteBehind([&file](const unsigned char* bytes, std::size_t length, Error& error) {
          return file.writeAll(bytes, length, error);
      })
{
}

WriteBehind::WriteBehind(Piece piece) : piece_(std::move(piece)) {}

WriteBehind::~WriteBehind()
{
    // Only waits: a search calls finish() itself unless a piece failed, and that failure is the
    // one the run reports.
    worker_.wait();
}

bool WriteBehind::write(const unsigned char* bytes, std::size_t length, Error& error, std::size_t ahead)
{
    if (ahead <= 1)
        worker_.wait();
    if (failed_.load(std::memory_order_acquire)) {
        error = failure_;
        return false;
    }
    worker_.start([this, bytes, length] {
        // Pieces queued behind one that failed are not written: the file must end where it failed.
        if (failed_.load(std::memory_order_relaxed))
            return;
        Error failed;
        if (!piece_(bytes, length, failed)) {
            failure_ = std::move(failed);
            failed_.store(true, std::memory_order_release);
        }
    }, ahead);
    return true;
}

bool WriteBehind::finish(Error& error)
{
    worker_.wait();
    if (failed_.load(std::memory_order_acquire)) {
        error = failure_;
        return false;
    }
    return true;
}

} // namespace trovik
