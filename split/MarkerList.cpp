// SPDX-License-Identifier: GPL-3.0-or-later
#include "MarkerList.h"

#include "FileSystem.h"
#include "Marker.h"
#include "StopRequest.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace trovik {

namespace {

// As large as the run's own search window, which a dry run reads with.
constexpr std::size_t kLargestWindow = std::size_t(1) << 20;

} // namespace

RunOutcome listMarkers(const RunRequest& request, const SeekFound& found, const ProgressCallback& step)
{
    RunOutcome outcome;
    FileSystem& files = request.fileSystem != nullptr ? *request.fileSystem : systemFileSystem();
    Error error;
    // Read once, so standard input will do as well as a file.
    const std::unique_ptr<PackageFile> package = request.packageFromStandardInput
        ? files.openStandardInput(error)
        : files.openPackage(request.packagePath, error);
    if (!package) {
        outcome.exit = RunExit::Failure;
        outcome.error = std::move(error);
        return outcome;
    }
    const std::vector<unsigned char> marker = buildMarker();
    const std::size_t window = std::clamp(request.stepLength, kBlockLength, kLargestWindow);
    const SeekResult seek = SeekBinary(*package, marker, [&step](std::int64_t searchedUpTo) {
        return stopRequested() == 0 && (!step || step(RunProgress{RunPhase::Search, searchedUpTo, -1}));
    }, found, window);
    // A read that a stop signal cut short fails; the listing was stopped all the same.
    if (seek.status == SeekStatus::Stopped || stopRequested() != 0) {
        outcome.exit = RunExit::Stopped;
        return outcome;
    }
    switch (seek.status) {
    case SeekStatus::Failed:
        outcome.exit = RunExit::Failure;
        outcome.error = seek.error;
        return outcome;
    case SeekStatus::NotFound:
        outcome.exit = RunExit::NotAPackage;
        outcome.error = Error{Operation::Split, request.packagePath, kErrorNotAPackage};
        break;
    case SeekStatus::Found:
    case SeekStatus::Stopped:
        outcome.markerOffset = seek.offset;
        break;
    }
    outcome.packageLength = seek.searchedUpTo;
    return outcome;
}

} // namespace trovik
