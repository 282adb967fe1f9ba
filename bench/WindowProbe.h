// SPDX-License-Identifier: GPL-3.0-or-later
// What the window benchmarks measure the window's answers with.
#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

namespace trovik::bench {

using Clock = std::chrono::steady_clock;

// An event that knows when it was posted.
struct StampedEvent : QEvent {
    StampedEvent(QEvent::Type type, Clock::time_point at) : QEvent(type), postedAt(at) {}
    Clock::time_point postedAt;
};

// Posts a StampedEvent of the type to the receiver every millisecond from a second thread, from
// its making until stop(), as a person's input would come while the window is busy.
class StampedPoster {
public:
    StampedPoster(QObject* receiver, QEvent::Type type);
    ~StampedPoster();
    void stop();

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// Counts the paints of the object it filters and keeps when the last one came.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    int paints = 0;
    Clock::time_point lastPaint{};
};

} // namespace trovik::bench
