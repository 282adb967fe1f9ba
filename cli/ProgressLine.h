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
    unsigned steps_ = 0;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
};

} // namespace trovik::cli
