// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtractionRun.h"

#include "BinaryFile.h"
#include "Marker.h"
#include "OutputClash.h"
#include "SeekBinary.h"

#include <algorithm>

namespace trovik {

namespace {

constexpr const char* kSource = "trovik.ExtractionRun";

RunOutcome failure(Error error)
{
    RunOutcome outcome;
    outcome.exit = RunExit::Failure;
    outcome.message = "Error: " + error.description;
    outcome.error = std::move(error);
    return outcome;
}

RunOutcome stopped()
{
    RunOutcome outcome;
    outcome.exit = RunExit::Stopped;
    return outcome;
}

Error packageShrank(const BinaryFile& package)
{
    return Error{kErrorPackageShrank, kSource,
                 "cannot read \"" + package.path() + "\": the file became shorter during the run"};
}

// Copies length bytes from the package's position in blocks, with a step after every block.
// blocks is fixed by the caller, so an empty last block still takes its step.
bool copyBlocks(BinaryFile& package, BinaryFile& output, std::int64_t length, std::int64_t blocks, RunPhase phase,
                const ProgressCallback& step, RunOutcome& outcome)
{
    std::int64_t copied = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kBlockLength, length - copied));
        Error error;
        const std::int64_t moved = want == 0 ? 0 : package.copyTo(output, want, error);
        if (moved < 0) {
            outcome = failure(std::move(error));
            return false;
        }
        // The output must hold exactly its part; a package cut short under us must not pass as done.
        if (static_cast<std::size_t>(moved) < want) {
            outcome = failure(packageShrank(package));
            return false;
        }
        copied += moved;
        if (step && !step(RunProgress{phase, copied, length})) {
            outcome = stopped();
            return false;
        }
    }
    return true;
}

} // namespace

RunOutcome extractionRunWithProgress(const RunRequest& request, const ProgressCallback& step)
{
    const bool xbiOn = request.xbiSwitch == 1;
    const bool swupOn = request.swupSwitch == 1;

    Error error;
    BinaryFile package = BinaryFile::openForReading(request.packagePath, error);
    if (!package.isOpen())
        return failure(std::move(error));

    const OutputPath xbiOutput{xbiOn, request.xbiPath, "XBI"};
    const OutputPath swupOutput{swupOn, request.swupPath, "SWUP"};
    error = findOutputClash(package, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));

    const std::vector<unsigned char> marker = buildMarker();
    const SeekResult seek = SeekBinary(package, marker, [&step](std::int64_t searchedUpTo) {
        return !step || step(RunProgress{RunPhase::Search, searchedUpTo, -1});
    });
    switch (seek.status) {
    case SeekStatus::Failed:
        return failure(seek.error);
    case SeekStatus::Stopped:
        return stopped();
    case SeekStatus::NotFound: {
        RunOutcome outcome;
        outcome.exit = RunExit::NotAPackage;
        outcome.error = Error{kErrorNotAPackage, kSource, "This is not a Siemens Flash Package."};
        outcome.message = kNotAPackageMessage;
        return outcome;
    }
    case SeekStatus::Found:
        break;
    }
    const std::int64_t markerOffset = seek.offset;

    BinaryFile xbi;
    BinaryFile swup;
    if (xbiOn && !(xbi = BinaryFile::openForWriting(request.xbiPath, error)).isOpen())
        return failure(std::move(error));
    if (swupOn && !(swup = BinaryFile::openForWriting(request.swupPath, error)).isOpen())
        return failure(std::move(error));
    // Names that did not exist can still turn out to be one file once created; nothing is written yet.
    if (xbiOn && swupOn && xbi.isSameFileAs(swup))
        return failure(outputsAreOneFile(xbiOutput, swupOutput));
    if (!package.setPosition(0, error))
        return failure(std::move(error));

    RunOutcome outcome;
    if (swupOn
        && !copyBlocks(package, swup, markerOffset, markerOffset / static_cast<std::int64_t>(kBlockLength) + 1,
                       RunPhase::SwupCopy, step, outcome))
        return outcome;

    if (xbiOn) {
        if (!package.setPosition(markerOffset, error))
            return failure(std::move(error));
        const std::int64_t packageLength = package.length(error);
        if (packageLength < 0)
            return failure(std::move(error));
        if (packageLength < markerOffset + static_cast<std::int64_t>(kMarkerLength))
            return failure(packageShrank(package));
        const std::int64_t length = packageLength - markerOffset;
        const std::int64_t blocks = (length + static_cast<std::int64_t>(kBlockLength) - 1) / static_cast<std::int64_t>(kBlockLength);
        if (!copyBlocks(package, xbi, length, blocks, RunPhase::XbiCopy, step, outcome))
            return outcome;
    }

    // A write the system could not finish may only be reported here; that run has not succeeded.
    Error xbiClose;
    Error swupClose;
    const bool xbiClosed = xbi.close(xbiClose);
    const bool swupClosed = swup.close(swupClose);
    if (!xbiClosed)
        return failure(std::move(xbiClose));
    if (!swupClosed)
        return failure(std::move(swupClose));
    return outcome;
}

RunOutcome ExtractionRun(const RunRequest& request, const StepCallback& step)
{
    if (!step)
        return extractionRunWithProgress(request, {});
    return extractionRunWithProgress(request, [&step](const RunProgress&) { return step(); });
}

} // namespace trovik
