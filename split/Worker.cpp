// SPDX-License-Identifier: GPL-3.0-or-later
#include "Worker.h"

#include <csignal>
#include <initializer_list>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace trovik {

Worker::Worker()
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
        // Out of threads: the owner's thread does each job itself.
    }
#ifndef _WIN32
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
}

Worker::~Worker()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Worker::start(std::function<void()> job, std::size_t ahead)
{
    if (!thread_.joinable()) {
        job();
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, ahead] { return pending_ < ahead; });
    jobs_.push_back(std::move(job));
    ++pending_;
    changed_.notify_all();
}

bool Worker::waitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return pending_ == 0; });
}

void Worker::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == 0; });
}

void Worker::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !jobs_.empty() || quit_; });
        if (jobs_.empty())
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr; // what it holds goes before the owner hears that it is done
        lock.lock();
        --pending_;
        changed_.notify_all();
    }
}

} // namespace trovik
