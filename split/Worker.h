// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace trovik {

// A second thread that does one job at a time for the thread that owns it, so that the owner can
// go on meanwhile (reading the next window, answering a window's events) while the system takes
// its time over the job. The thread takes none of the signals that ask the program to stop, so
// they still reach the owner's thread and cut its own calls short. Where no thread can be
// started, each job is done at once on the owner's thread instead. A job must not use what the
// owner touches until the job is done. Jobs may queue up, in order, where the owner says so.
class Worker {
public:
    Worker();
    ~Worker(); // waits for the job on its way and ends the thread
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Waits until fewer than ahead jobs are on their way (by default: until the job before is
    // done), then hands this one over; the jobs are done in the order handed over.
    void start(std::function<void()> job, std::size_t ahead = 1);
    // Waits up to timeout for the job handed over; true once it is done (or when there is none).
    bool waitFor(std::chrono::milliseconds timeout);
    void wait();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_; // handed over, not yet begun
    std::size_t pending_ = 0;                 // handed over and not yet done
    bool quit_ = false;
    std::thread thread_;   // last: it starts once everything it uses is in place
};

} // namespace trovik
