// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowProbe.h"

#include <QCoreApplication>

namespace trovik::bench {

// Posts time-stamped events to a receiver from a thread of its own, pausing a millisecond after
// each until stop joins it, and notes when a watched object was last sent a paint event.
StampedPoster::StampedPoster(QObject* receiver, QEvent::Type type)
    : thread_([this, receiver, type] {
          while (running_.load()) {
              QCoreApplication::postEvent(receiver, new StampedEvent(type, Clock::now()));
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
      })
{
}

StampedPoster::~StampedPoster()
{
    stop();
}

void StampedPoster::stop()
{
    running_ = false;
    // No longer joinable on a second stop, as when the destructor follows an explicit one.
    if (thread_.joinable())
        thread_.join();
}

bool PaintWatch::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        ++paints;
        lastPaint = Clock::now();
    }
    // False lets the watched object still handle the event.
    return false;
}

} // namespace trovik::bench
