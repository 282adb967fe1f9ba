// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtractionRun.h"

#include "FileSystem.h"
#include "Marker.h"
#include "OutputClash.h"
#include "SeekBinary.h"
#include "StopRequest.h"
#include "Worker.h"
#include "WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace trovik {

namespace {

// The search holds its window in memory; the copies move their bytes inside the kernel.
constexpr std::size_t kLargestSearchWindow = std::size_t(1) << 20;
// Steps from which the search hands the SWUP part to a second thread to write.
constexpr std::int64_t kWriteBehindStep = std::int64_t(256) << 10;

RunOutcome failure(Error error)
{
    RunOutcome outcome;
    outcome.exit = RunExit::Failure;
    outcome.error = std::move(error);
    return outcome;
}

RunOutcome stopped()
{
    RunOutcome outcome;
    outcome.exit = RunExit::Stopped;
    return outcome;
}

// What the package was when the run opened it (length, write time, identity); a download still
// growing or a file rewritten under the run must not pass for the package that was split.
using PackageState = FileStatus;

Error packageChanged(const PackageFile& package)
{
    return Error{Operation::Replace, package.path(), kErrorPackageChanged};
}

// Bytes of the outputs that the sync waits for between two of its steps.
constexpr std::int64_t kSyncSlice = std::int64_t(512) << 10;
// How long a wait made aside goes between two steps: well inside the 16 ms of a frame.
constexpr std::chrono::milliseconds kStepWhileWaiting{4};

// The run's steps, and its waits for the disk: made in place, or on a worker while the step goes
// on being called, so that a window keeps answering however long the disk takes. Once the step
// has said stop it is not called again; a wait already on its way still goes to its end, as the
// run's files cannot be let go of while the worker uses them.
class StepsAndWaits {
public:
    StepsAndWaits(bool aside, const ProgressCallback& step) : aside_(aside), step_(step) {}

    bool carryOn(const RunProgress& progress)
    {
        stopAsked_ = stopAsked_ || !step_(progress);
        return !stopAsked_;
    }
    bool stopAsked() const { return stopAsked_; }

    // Makes job's wait and returns what it returned, with a step of progress now and then where
    // it is made aside.
    template <typename Job>
    bool wait(const RunProgress& progress, Job&& job)
    {
        if (!aside_)
            return job();
        if (!worker_)
            worker_.emplace();
        bool result = false;
        worker_->start([&result, &job] { result = job(); });
        while (!worker_->waitFor(kStepWhileWaiting)) {
            if (!stopAsked_)
                carryOn(progress);
        }
        return result;
    }

private:
    bool aside_;
    const ProgressCallback& step_;
    bool stopAsked_ = false;
    std::optional<Worker> worker_; // made at the first wait
};

enum class CommitResult { Done, Failed, Stopped };

// The outputs of one run, removed or kept by end() unless commit() put them in place.
class Outputs {
public:
    Outputs(bool keepPartOnStop) : keepPartOnStop_(keepPartOnStop) {}
    ~Outputs() { end(); }
    void markStopped() { stopped_ = true; }
    void markCopying() { copying_ = true; }

    // Keeps or removes what was not put in place and closes every file of the outputs. A file's
    // last close is where the system frees its blocks: for a replaced file or a discarded
    // temporary of a gigabyte that takes tens of milliseconds, so a window has this made aside.
    void end()
    {
        // A stop in the search keeps nothing: to the user no output had been opened yet.
        const bool keep = stopped_ && keepPartOnStop_ && copying_;
        for (OutputTarget* output : {swup.get(), xbi.get()}) {
            if (output == nullptr)
                continue;
            if (keep)
                output->keepAsPart();
            else
                output->discard();
        }
        swup.reset();
        xbi.reset();
    }

    // Everything written reaches the disk, in slices with a step after each; then, while the
    // package is what it was and no name has come to name it, each temporary takes its name. A
    // stop is honoured before each rename; a failing rename, or a stop before the second, puts
    // the name already replaced back as it was. The syncs are the steps' waits: made aside, the
    // run still goes no further than each has come back.
    CommitResult commit(PackageFile& package, const PackageState& opened, const OutputPath& xbiPath,
                        const OutputPath& swupPath, StepsAndWaits& steps, Error& error)
    {
        const std::pair<OutputTarget*, const OutputPath*> both[] = {{swup.get(), &swupPath}, {xbi.get(), &xbiPath}};
        // Asked before finish(), after which no output writes aside any more.
        const bool renames[] = {swup && swup->writesAside(), xbi && xbi->writesAside()};
        std::int64_t total = 0;
        for (auto [output, path] : both)
            total += output != nullptr ? output->pendingWriteBack() : 0;
        std::int64_t done = 0;
        const auto progress = [&] { return RunProgress{RunPhase::Sync, done, total}; };
        const auto carryOn = [&] { return steps.carryOn(progress()); };
        for (auto [output, path] : both) {
            while (output != nullptr && output->pendingWriteBack() > 0) {
                const std::int64_t before = output->pendingWriteBack();
                if (!steps.wait(progress(), [&] { return output->waitForWriteBack(kSyncSlice, error); }))
                    return CommitResult::Failed;
                done += before - output->pendingWriteBack();
                if (!carryOn())
                    return CommitResult::Stopped;
            }
        }
        for (auto [output, path] : both) {
            if (output != nullptr && !steps.wait(progress(), [&] { return output->finish(error); }))
                return CommitResult::Failed;
            if (steps.stopAsked())
                return CommitResult::Stopped;
        }
        PackageState now;
        if (!package.status(now, error))
            return CommitResult::Failed;
        if (!(now == opened) || !package.stillNamed()) {
            error = packageChanged(package);
            return CommitResult::Failed;
        }
        for (auto [output, path] : both) {
            if (output == nullptr)
                continue;
            if (output->namesFile(opened.identity)) {
                error = packageClash(package, *path);
                return CommitResult::Failed;
            }
            if (!output->checkTarget(error))
                return CommitResult::Failed;
        }
        if (renames[0] && !carryOn())
            return CommitResult::Stopped;
        if (swup && !swup->replace(error))
            return CommitResult::Failed;
        if (renames[1] && !carryOn()) {
            restore(swup);
            return CommitResult::Stopped;
        }
        if (xbi && !xbi->replace(error)) {
            restore(swup);
            return CommitResult::Failed;
        }
        // The older files go only once the new names are on the disk; until then both can come back.
        // A stop asked for meanwhile comes too late: the names are replaced.
        if (!steps.wait(progress(), [&] {
                return (!swup || swup->syncFolder(error)) && (!xbi || xbi->syncFolder(error));
            })) {
            restore(xbi);
            restore(swup);
            return CommitResult::Failed;
        }
        for (auto [output, path] : both) {
            if (output != nullptr)
                output->settle();
        }
        return CommitResult::Done;
    }

    std::unique_ptr<OutputTarget> xbi;
    std::unique_ptr<OutputTarget> swup;

private:
    static void restore(const std::unique_ptr<OutputTarget>& output)
    {
        if (output)
            output->restore();
    }

    static Error packageClash(const PackageFile& package, const OutputPath& output)
    {
        Error error{Operation::Replace, output.path, kErrorOutputClash, output.role};
        error.package = package.path();
        return error;
    }

    bool keepPartOnStop_;
    bool stopped_ = false;
    bool copying_ = false;
};

Error packageShrank(const PackageFile& package)
{
    return Error{Operation::Read, package.path(), kErrorPackageShrank};
}

// Copies length bytes from the package's position in blocks of blockLength, with a step after
// every block. blocks is fixed by the caller, so an empty last block still takes its step. The
// first alreadyWritten bytes are in the output already (the search wrote them) and are not read
// again; their blocks still take their steps, so the run keeps its pace.
bool copyBlocks(PackageFile& package, OutputTarget& output, std::int64_t length, std::int64_t alreadyWritten,
                std::int64_t blocks, std::int64_t blockLength, RunPhase phase, const ProgressCallback& step,
                RunOutcome& outcome)
{
    std::int64_t copied = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        const std::int64_t blockEnd = std::min(copied + blockLength, length);
        const std::int64_t from = std::max(copied, alreadyWritten);
        const auto want = static_cast<std::size_t>(std::max<std::int64_t>(0, blockEnd - from));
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
        copied = blockEnd;
        if (!step(RunProgress{phase, copied, length})) {
            outcome = stopped();
            return false;
        }
    }
    return true;
}

RunOutcome notAPackage(const std::string& packagePath)
{
    RunOutcome outcome;
    outcome.exit = RunExit::NotAPackage;
    outcome.error = Error{Operation::Split, packagePath, kErrorNotAPackage};
    return outcome;
}

// Opens the switched-on outputs, XBI first. A failure is kept, not returned: it counts only once
// the search has found the marker, as a package without it is reported as such whatever its
// outputs would have met.
Error openOutputs(FileSystem& files, Outputs& outputs, const RunRequest& request, const PackageState& package,
                  const OutputPath& xbiPath, const OutputPath& swupPath)
{
    Error error;
    if (xbiPath.on && !(outputs.xbi = files.openOutput(request.xbiPath, package.identity, error)))
        return error;
    if (swupPath.on && !(outputs.swup = files.openOutput(request.swupPath, package.identity, error)))
        return error.number == kErrorOutputHeld ? outputsAreOneFile(xbiPath, swupPath) : error;
    // Names that did not exist can still turn out to be one file once created; nothing is written yet.
    if (xbiPath.on && swupPath.on && outputs.xbi->isSameFileAs(*outputs.swup))
        return outputsAreOneFile(xbiPath, swupPath);
    return {};
}

// What opening the switched-on outputs would refuse that can be seen without creating anything,
// for a run that searches only and must end as the real run would.
Error checkOutputs(FileSystem& files, const PackageState& package, const OutputPath& xbiPath,
                   const OutputPath& swupPath)
{
    Error error;
    for (const OutputPath* output : {&xbiPath, &swupPath}) {
        if (output->on && !files.checkOutput(output->path, package.identity, error))
            return error;
    }
    return {};
}

RunOutcome run(const RunRequest& request, StepsAndWaits& steps, Outputs& outputs)
{
    const ProgressCallback step = [&steps](const RunProgress& progress) { return steps.carryOn(progress); };
    const bool xbiOn = request.xbiSwitch == 1;
    const bool swupOn = request.swupSwitch == 1;
    // A step shorter than the marker could not carry a search window past it.
    const auto blockLength = static_cast<std::int64_t>(std::max(request.stepLength, kBlockLength));

    FileSystem& files = request.fileSystem != nullptr ? *request.fileSystem : systemFileSystem();
    Error error;
    const std::unique_ptr<PackageFile> opening = files.openPackage(request.packagePath, error);
    if (!opening)
        return failure(std::move(error));
    PackageFile& package = *opening;
    // The XBI copy reads the package again from the marker on; a pipe cannot give its bytes again.
    PackageState opened;
    if (!package.status(opened, error)) {
        if (error.number == ESPIPE)
            error = Error{Operation::Split, request.packagePath, kErrorPackageIsPipe};
        return failure(std::move(error));
    }

    const OutputPath xbiOutput{xbiOn, request.xbiPath, OutputRole::Xbi};
    const OutputPath swupOutput{swupOn, request.swupPath, OutputRole::Swup};
    error = findOutputClash(files, package.path(), opened.identity, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));

    // The outputs are open before the search, so that it can write the SWUP part as it passes
    // it. Only into a temporary, though: a device or a pipe gets nothing before the marker is found.
    // A run that searches only checks them at the same moment, for the refusal the open would give.
    const Error openFailure = request.searchOnly ? checkOutputs(files, opened, xbiOutput, swupOutput)
                                                 : openOutputs(files, outputs, request, opened, xbiOutput, swupOutput);
    std::int64_t swupWritten = 0;
    SeekSink writeSwup;
    // With long steps the SWUP part is written on a second thread while the search reads on; the
    // window's short steps would spend more on handing over than the overlap gains.
    std::optional<WriteBehind> swupBehind;
    if (!openFailure.failed() && outputs.swup && outputs.swup->writesAside()) {
        if (blockLength >= kWriteBehindStep)
            swupBehind.emplace(*outputs.swup);
        writeSwup = [&outputs, &swupBehind, &swupWritten](const unsigned char* bytes, std::size_t length,
                                                          Error& sinkError) {
            swupWritten += static_cast<std::int64_t>(length);
            if (!swupBehind)
                return bytes == nullptr || outputs.swup->writeAll(bytes, length, sinkError);
            return bytes == nullptr ? swupBehind->finish(sinkError) : swupBehind->write(bytes, length, sinkError);
        };
    }

    const std::vector<unsigned char> marker = buildMarker();
    const SeekResult seek = SeekBinary(package, marker, [&step](std::int64_t searchedUpTo) {
        return step(RunProgress{RunPhase::Search, searchedUpTo, -1});
    }, std::min(static_cast<std::size_t>(blockLength), kLargestSearchWindow), writeSwup, request.searchWindows);
    switch (seek.status) {
    case SeekStatus::Failed:
        return failure(seek.error);
    case SeekStatus::Stopped:
        return stopped();
    case SeekStatus::NotFound:
        return notAPackage(request.packagePath);
    case SeekStatus::Found:
        break;
    }
    const std::int64_t markerOffset = seek.offset;
    RunOutcome outcome;
    outcome.markerOffset = markerOffset;
    outcome.packageLength = opened.length;
    if (openFailure.failed())
        return failure(openFailure);
    if (request.searchOnly)
        return outcome;

    // The search took its time: a name may have come to name the package since the first check.
    error = findOutputClash(files, package.path(), opened.identity, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));
    outputs.markCopying();
    if (!package.setPosition(swupWritten, error))
        return failure(std::move(error));

    if (swupOn
        && !copyBlocks(package, *outputs.swup, markerOffset, swupWritten, markerOffset / blockLength + 1, blockLength,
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
        const std::int64_t blocks = (length + blockLength - 1) / blockLength;
        if (!copyBlocks(package, *outputs.xbi, length, 0, blocks, blockLength, RunPhase::XbiCopy, step, outcome))
            return outcome;
    }

    switch (outputs.commit(package, opened, xbiOutput, swupOutput, steps, error)) {
    case CommitResult::Done:
        for (const OutputTarget* output : {outputs.xbi.get(), outputs.swup.get()}) {
            if (output != nullptr && output->warning().failed())
                outcome.warnings.push_back(output->warning());
        }
        return outcome;
    case CommitResult::Failed:
        return failure(std::move(error));
    case CommitResult::Stopped:
        return stopped();
    }
    return outcome;
}

} // namespace

RunOutcome extractionRunWithProgress(const RunRequest& request, const ProgressCallback& step)
{
    // A stop that a signal asked for ends the run at its next step, whatever the front end says.
    const ProgressCallback carryOn = [&step](const RunProgress& progress) {
        return stopRequested() == 0 && (!step || step(progress));
    };
    StepsAndWaits steps(request.waitAside, carryOn);
    Outputs outputs(request.keepPartOnStop);
    RunOutcome outcome = run(request, steps, outputs);
    // A read or write that such a signal cut short fails; the run was stopped all the same.
    if (outcome.exit == RunExit::Failure && stopRequested() != 0)
        outcome = stopped();
    if (outcome.exit == RunExit::Stopped)
        outputs.markStopped();
    steps.wait(RunProgress{RunPhase::Sync, 0, 0}, [&outputs] {
        outputs.end();
        return true;
    });
    return outcome;
}

RunOutcome ExtractionRun(const RunRequest& request, const StepCallback& step)
{
    if (!step)
        return extractionRunWithProgress(request, {});
    return extractionRunWithProgress(request, [&step](const RunProgress& progress) {
        return progress.phase == RunPhase::Sync || step();
    });
}

} // namespace trovik
