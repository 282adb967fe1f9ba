// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"

#include <chrono>
#include <string>

namespace trovik::cli {

// A one-line progress indicator on standard error, shown only on a terminal and only once a run
// has lasted long enough to be worth it; cleared again by finish().
class ProgressLine {
public:
    // quotedName: the package's name as messages show it.
    explicit ProgressLine(std::string quotedName);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(const RunProgress& progress);
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    std::string name_;
    bool enabled_ = false;
    bool shown_ = false;
    RunPhase lastPhase_ = RunPhase::Search;
    std::int64_t lastDone_ = 0;
    std::int64_t unclocked_ = 0; // bytes handled since the clock was last read
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
};

} // namespace trovik::cli
