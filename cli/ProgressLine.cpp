// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressLine.h"

#include "Stream.h"

#include <cstdio>
#include <utility>

namespace trovik::cli {

namespace {

// Keeps one status line on standard error up to date while a run reports its steps. A report must
// pass three gates before it is drawn: enough bytes since the last clock read, enough time since
// the start, and enough time since the last drawing. finish() wipes a drawn line, and the
// destructor calls it as well.
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
// Reading the clock after every small step would cost more than the step itself.
constexpr std::int64_t kBytesBetweenClockReads = 512 * 1024;

double mebibytes(std::int64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

ProgressLine::ProgressLine(std::string quotedName)
    : name_(std::move(quotedName)), enabled_(redrawsLines(stderr)), started_(Clock::now())
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::update(const RunProgress& progress)
{
    if (!enabled_)
        return;
    // The line follows the bytes, whatever the length of a step.
    unclocked_ += progress.phase == lastPhase_ ? progress.done - lastDone_ : progress.done;
    lastPhase_ = progress.phase;
    lastDone_ = progress.done;
    if (unclocked_ < kBytesBetweenClockReads)
        return;
    unclocked_ = 0;
    const Clock::time_point now = Clock::now();
    if (now - started_ < kQuietStart || (shown_ && now - lastDrawn_ < kRedrawEvery))
        return;
    lastDrawn_ = now;
    shown_ = true;
    switch (progress.phase) {
    case RunPhase::Search:
        writeText(stderr, formatted("\r\033[Ktrovik-split: %s: searching for the marker, %.0f MiB read", name_.c_str(),
                                    mebibytes(progress.done)));
        break;
    case RunPhase::SwupCopy:
    case RunPhase::XbiCopy: {
        // A package read once has no length until its end.
        if (progress.total < 0) {
            writeText(stderr, formatted("\r\033[Ktrovik-split: %s: writing the XBI file, %.0f MiB", name_.c_str(),
                                        mebibytes(progress.done)));
            break;
        }
        const double percent = progress.total > 0 ? 100.0 * static_cast<double>(progress.done) / static_cast<double>(progress.total) : 100.0;
        writeText(stderr, formatted("\r\033[Ktrovik-split: %s: writing the %s file, %.0f%% of %.0f MiB", name_.c_str(),
                                    progress.phase == RunPhase::SwupCopy ? "SWUP" : "XBI", percent,
                                    mebibytes(progress.total)));
        break;
    }
    case RunPhase::Sync:
        writeText(stderr, formatted("\r\033[Ktrovik-split: %s: putting the files on the disk, %.0f of %.0f MiB",
                                    name_.c_str(), mebibytes(progress.done), mebibytes(progress.total)));
        break;
    }
    std::fflush(stderr);
}

void ProgressLine::finish()
{
    // Makes a second call harmless, such as the destructor's after an explicit finish().
    if (!shown_)
        return;
    shown_ = false;
    writeText(stderr, "\r\033[K");
    std::fflush(stderr);
}

} // namespace trovik::cli
