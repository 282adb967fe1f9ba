// SPDX-License-Identifier: GPL-3.0-or-later
#include "WriteBehind.h"

#include <csignal>
#include <initializer_list>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace trovik {

WriteBehind::WriteBehind(OutputTarget& file)
    : WriteBehind([&file](const unsigned char* bytes, std::size_t length, Error& error) {
          return file.writeAll(bytes, length, error);
      })
{
}

WriteBehind::WriteBehind(Piece piece) : piece_(std::move(piece))
{
#ifndef _WIN32
    // The new thread starts with the mask of the one that makes it. (Windows has no such signals:
    // its console handler runs on a thread of its own and only sets the stop flag.)
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
#endif
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // Out of threads: the caller's thread writes each piece itself.
    }
#ifndef _WIN32
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
}

WriteBehind::~WriteBehind()
{
    // Only joins the thread: a search calls finish() itself unless a piece failed, and that
    // failure is the one the run reports.
    Error alreadyReported;
    finish(alreadyReported);
}

bool WriteBehind::write(const unsigned char* bytes, std::size_t length, Error& error)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    if (failure_.failed()) {
        error = failure_;
        return false;
    }
    if (!thread_.joinable()) {
        if (piece_(bytes, length, error))
            return true;
        failure_ = error;
        return false;
    }
    bytes_ = bytes;
    length_ = length;
    pending_ = true;
    changed_.notify_all();
    return true;
}

bool WriteBehind::finish(Error& error)
{
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    if (failure_.failed()) {
        error = failure_;
        return false;
    }
    return true;
}

void WriteBehind::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || quit_; });
        if (!pending_)
            return;
        const unsigned char* const bytes = bytes_;
        const std::size_t length = length_;
        lock.unlock();
        Error error;
        const bool written = piece_(bytes, length, error);
        lock.lock();
        if (!written)
            failure_ = std::move(error);
        pending_ = false;
        changed_.notify_all();
    }
}

} // namespace trovik
