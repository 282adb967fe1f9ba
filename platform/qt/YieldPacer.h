// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>

#include <chrono>

namespace trovik::platform {

// Yields to the event loop from a loop of many short steps, at most once per interval.
// An idle yield costs about as much as copying a block, so yielding on every block would
// slow a split down by a third; once a millisecond keeps the window as quick to answer as a
// person can tell, at no measurable cost. The first step always yields.
class YieldPacer {
public:
    static constexpr std::chrono::microseconds kDefaultInterval{1000};

    explicit YieldPacer(std::chrono::microseconds interval = kDefaultInterval);

    // Lets every pending event run if the interval has passed since the last yield.
    void step();

    int yields() const { return yields_; }

private:
    qint64 intervalNs_;
    QElapsedTimer sinceYield_;
    int yields_ = 0;
};

} // namespace trovik::platform
