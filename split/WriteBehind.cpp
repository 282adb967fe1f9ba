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

bool WriteBehind::write(const unsigned char* bytes, std::size_t length, Error& error)
{
    worker_.wait();
    if (failure_.failed()) {
        error = failure_;
        return false;
    }
    worker_.start([this, bytes, length] {
        Error failed;
        if (!piece_(bytes, length, failed))
            failure_ = std::move(failed);
    });
    return true;
}

bool WriteBehind::finish(Error& error)
{
    worker_.wait();
    if (failure_.failed()) {
        error = failure_;
        return false;
    }
    return true;
}

} // namespace trovik
