// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtractionRun.h"

#include "FileSystem.h"
#include "Marker.h"
#include "OutputClash.h"
#include "PartSink.h"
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
#include <vector>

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
                        const OutputPath& swupPath, StepsAndWaits& steps, std::int64_t blocks, Error& error,
                        std::vector<Error>& warnings)
    {
        const std::pair<OutputTarget*, const OutputPath*> both[] = {{swup.get(), &swupPath}, {xbi.get(), &xbiPath}};
        // Asked before finish(), after which no output writes aside any more.
        const bool renames[] = {swup && swup->writesAside(), xbi && xbi->writesAside()};
        std::int64_t total = 0;
        for (auto [output, path] : both)
            total += output != nullptr ? output->pendingWriteBack() : 0;
        std::int64_t done = 0;
        const auto progress = [&] { return RunProgress{RunPhase::Sync, done, total, blocks}; };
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
            if (output == nullptr)
                continue;
            if (Error notRemoved = output->settle(); notRemoved.failed())
                warnings.push_back(std::move(notRemoved));
        }
        return CommitResult::Done;
    }

    std::unique_ptr<OutputTarget> xbi;
    std::unique_ptr<OutputTarget> swup;
    // Set once the XBI copy has begun writing to standard output, which nothing can take back.
    bool standardOutputWritten = false;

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

constexpr auto kBlock = static_cast<std::int64_t>(kBlockLength);
constexpr auto kMarker = static_cast<std::int64_t>(kMarkerLength);
// Starts of consecutive search windows of kBlockLength lie this far apart: they share the marker's length.
constexpr std::int64_t kWindowStride = kBlock - kMarker;

std::int64_t ceilDiv(std::int64_t value, std::int64_t by)
{
    return (value + by - 1) / by;
}

// Search windows of kBlockLength without a match among the first `searched` bytes: every window
// wholly inside them and, once they reach the end of the package, the short last one.
std::int64_t searchBlocks(std::int64_t searched, bool atEnd)
{
    if (searched <= 0)
        return 0;
    if (atEnd)
        return searched <= kBlock ? 1 : 1 + ceilDiv(searched - kBlock, kWindowStride);
    return searched < kBlock ? 0 : 1 + (searched - kBlock) / kWindowStride;
}

// The windows searched before the first that holds the whole marker, at markerOffset.
std::int64_t searchBlocksBefore(std::int64_t markerOffset)
{
    const std::int64_t markerEnd = markerOffset + kMarker;
    return markerEnd <= kBlock ? 0 : ceilDiv(markerEnd - kBlock, kWindowStride);
}

// Copy blocks of kBlockLength passed once `copied` of a part's bytes are written: the whole ones,
// and at the copy's last step all of the part's blocks (the SWUP part's empty last one included,
// which comes after the step that wrote its last byte).
std::int64_t copiedBlocks(std::int64_t copied, bool lastStep, std::int64_t allBlocks)
{
    return lastStep ? allBlocks : copied / kBlock;
}

Error packageShrank(const PackageFile& package)
{
    return Error{Operation::Read, package.path(), kErrorPackageShrank};
}

// Copies length bytes from the package's position in blocks of blockLength, with a step after
// every block. blocks is fixed by the caller, so an empty last block still takes its step. The
// first alreadyWritten bytes are in the output already (the search wrote them) and are not read
// again; their blocks still take their steps, so the run keeps its pace. With a sink the bytes go
// through it (to be hashed, and written where it has an output) instead of to output. counted holds
// the blocks of kBlockLength passed before this copy and, at every step, those passed up to it.
bool copyBlocks(PackageFile& package, OutputTarget* output, PartSink* sink, std::int64_t length,
                std::int64_t alreadyWritten, std::int64_t blocks, std::int64_t blockLength, RunPhase phase,
                const ProgressCallback& step, std::int64_t& counted, RunOutcome& outcome)
{
    const std::int64_t before = counted;
    const std::int64_t ownBlocks = phase == RunPhase::SwupCopy ? length / kBlock + 1 : ceilDiv(length, kBlock);
    std::int64_t copied = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        const std::int64_t blockEnd = std::min(copied + blockLength, length);
        const std::int64_t from = std::max(copied, alreadyWritten);
        const auto want = static_cast<std::size_t>(std::max<std::int64_t>(0, blockEnd - from));
        Error error;
        const std::int64_t moved = want == 0 ? 0
                                 : sink != nullptr ? sink->copyFrom(package, want, error)
                                                   : package.copyTo(*output, want, error);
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
        counted = before + copiedBlocks(copied, block == blocks - 1, ownBlocks);
        if (!step(RunProgress{phase, copied, length, counted})) {
            outcome = stopped();
            return false;
        }
    }
    if (Error error; sink != nullptr && !sink->finish(error)) {
        outcome = failure(std::move(error));
        return false;
    }
    return true;
}

// The XBI part from the marker to the package's end (taken once, now), in its blocks.
bool copyXbi(PackageFile& package, OutputTarget* output, PartSink* sink, std::int64_t markerOffset,
             std::int64_t blockLength, const ProgressCallback& step, std::int64_t& counted, RunOutcome& outcome)
{
    Error error;
    if (!package.setPosition(markerOffset, error)) {
        outcome = failure(std::move(error));
        return false;
    }
    const std::int64_t packageLength = package.length(error);
    if (packageLength < 0) {
        outcome = failure(std::move(error));
        return false;
    }
    if (packageLength < markerOffset + static_cast<std::int64_t>(kMarkerLength)) {
        outcome = failure(packageShrank(package));
        return false;
    }
    const std::int64_t length = packageLength - markerOffset;
    const std::int64_t blocks = (length + blockLength - 1) / blockLength;
    return copyBlocks(package, output, sink, length, 0, blocks, blockLength, RunPhase::XbiCopy, step, counted,
                      outcome);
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
    if (xbiPath.on
        && !(outputs.xbi = request.xbiToStandardOutput ? files.openStandardOutput(error)
                                                       : files.openOutput(request.xbiPath, package.identity, error)))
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
Error checkOutputs(FileSystem& files, const RunRequest& request, const PackageState& package,
                   const OutputPath& xbiPath, const OutputPath& swupPath)
{
    Error error;
    for (const OutputPath* output : {&xbiPath, &swupPath}) {
        if (output == &xbiPath && request.xbiToStandardOutput)
            continue;
        if (output->on && !files.checkOutput(output->path, package.identity, error))
            return error;
    }
    return {};
}

// The clash check for what has no name to resolve: standard output as the XBI output must be
// neither the package (">> update.exe") nor the SWUP output's file ("> update.ex_").
Error findStandardOutputClash(FileSystem& files, const std::string& packagePath, const FileIdentity& package,
                              const OutputPath& xbi, const OutputPath& swup)
{
    const std::optional<FileIdentity> out = files.standardOutputIdentity();
    if (!xbi.on || !out)
        return {};
    if (*out == package) {
        Error error{Operation::Split, xbi.path, kErrorOutputClash, xbi.role};
        error.package = packagePath;
        return error;
    }
    if (swup.on && files.identityOf(swup.path) == out)
        return outputsAreOneFile(xbi, swup);
    return {};
}

// Both clash checks; an output that has no name (standard output) is left to the second.
Error findAnyOutputClash(FileSystem& files, const RunRequest& request, const std::string& packagePath,
                         const FileIdentity& package, const OutputPath& xbi, const OutputPath& swup)
{
    if (!request.xbiToStandardOutput)
        return findOutputClash(files, packagePath, package, xbi, swup);
    const Error error = findOutputClash(files, packagePath, package, OutputPath{false, xbi.path, xbi.role}, swup);
    return error.failed() ? error : findStandardOutputClash(files, packagePath, package, xbi, swup);
}

// A package read once (standard input, a pipe) hands the SWUP part over while the marker is still
// sought; only an output written aside may take it then, so a device or a pipe cannot be its SWUP
// output.
Error checkSwupOfStream(FileSystem& files, const OutputPath& swup)
{
    Place place;
    Error unresolved; // the open reports why, with the run's other failures
    if (swup.on && files.resolve(swup.path, place, unresolved) && place.kind == PlaceKind::Other)
        return Error{Operation::Split, swup.path, kErrorSwupNotAside, swup.role};
    return {};
}

// Reads the rest of a package read once, counting it, for a run that searches only and must tell
// the length of the XBI part that it would write.
std::int64_t countRest(PackageFile& package, std::size_t blockLength, Error& error)
{
    std::vector<unsigned char> buffer(std::min(blockLength, kLargestSearchWindow));
    std::int64_t counted = 0;
    for (;;) {
        const std::int64_t got = package.read(buffer.data(), buffer.size(), error);
        if (got < 0)
            return -1;
        counted += got;
        if (static_cast<std::size_t>(got) < buffer.size())
            return counted;
    }
}

// The XBI copy of a package read once: what the search read past the marker, then the rest up to
// the end, however long; a step after every block. With a sink the bytes go through it (to be
// hashed, and written where it has an output) instead of to output. counted holds the blocks of
// kBlockLength passed before this copy and, at every step, those passed up to it. Returns the XBI
// part's length, or -1 with outcome set.
std::int64_t copyRest(PackageFile& package, OutputTarget* output, PartSink* sink,
                      const std::vector<unsigned char>& readPast, std::int64_t blockLength,
                      const ProgressCallback& step, std::int64_t& counted, RunOutcome& outcome)
{
    Error error;
    if (!(sink != nullptr ? sink->put(readPast.data(), readPast.size(), error)
                          : output->writeAll(readPast.data(), readPast.size(), error))) {
        outcome = failure(std::move(error));
        return -1;
    }
    const std::int64_t before = counted;
    auto copied = static_cast<std::int64_t>(readPast.size());
    for (;;) {
        const auto want = static_cast<std::size_t>(blockLength);
        const std::int64_t moved = sink != nullptr ? sink->copyFrom(package, want, error)
                                                   : package.copyTo(*output, want, error);
        if (moved < 0) {
            outcome = failure(std::move(error));
            return -1;
        }
        copied += moved;
        const bool last = moved < blockLength;
        counted = before + (last ? ceilDiv(copied, kBlock) : copied / kBlock);
        if (!step(RunProgress{RunPhase::XbiCopy, copied, -1, counted})) {
            outcome = stopped();
            return -1;
        }
        if (last)
            break;
    }
    if (sink != nullptr && !sink->finish(error)) {
        outcome = failure(std::move(error));
        return -1;
    }
    return copied;
}

// What a run has learnt of its package, for the outcome of any exit after it learnt it.
struct PackageFacts {
    std::int64_t markerOffset = -1;
    std::int64_t packageLength = -1;
    std::int64_t blocks = 0; // the blocks of kBlockLength counted so far
};

RunOutcome run(const RunRequest& request, StepsAndWaits& steps, Outputs& outputs, PackageFacts& facts)
{
    const ProgressCallback step = [&steps](const RunProgress& progress) { return steps.carryOn(progress); };
    const bool xbiOn = request.xbiSwitch == 1;
    const bool swupOn = request.swupSwitch == 1;
    // A step shorter than the marker could not carry a search window past it.
    const auto blockLength = static_cast<std::int64_t>(std::max(request.stepLength, kBlockLength));

    FileSystem& files = request.fileSystem != nullptr ? *request.fileSystem : systemFileSystem();
    Error error;
    const std::unique_ptr<PackageFile> opening = request.packageFromStandardInput
        ? files.openStandardInput(error)
        : files.openPackage(request.packagePath, error);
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
    facts.packageLength = opened.length;

    const OutputPath xbiOutput{xbiOn, request.xbiPath, OutputRole::Xbi};
    const OutputPath swupOutput{swupOn, request.swupPath, OutputRole::Swup};
    error = findAnyOutputClash(files, request, package.path(), opened.identity, xbiOutput, swupOutput);
    if (!error.failed() && package.isStream())
        error = checkSwupOfStream(files, swupOutput);
    if (error.failed())
        return failure(std::move(error));

    // The outputs are open before the search, so that it can write the SWUP part as it passes
    // it. Only into a temporary, though: a device or a pipe gets nothing before the marker is found.
    // A run that searches only checks them at the same moment, for the refusal the open would give.
    Error openFailure = request.searchOnly ? checkOutputs(files, request, opened, xbiOutput, swupOutput)
                                           : openOutputs(files, outputs, request, opened, xbiOutput, swupOutput);
    if (!openFailure.failed() && package.isStream() && outputs.swup && !outputs.swup->writesAside())
        openFailure = Error{Operation::Split, request.swupPath, kErrorSwupNotAside, OutputRole::Swup};
    std::int64_t swupWritten = 0;
    std::int64_t searched = 0; // bytes the search has read
    SeekSink writeSwup;
    // With long steps the SWUP part is written (and hashed) on second threads while the search
    // reads on; the window's short steps would spend more on handing over than the overlap gains.
    const bool behind = blockLength >= kWriteBehindStep;
    std::optional<PartSink> swupSink;
    // Hashed as the search passes it where it is written as it passes, or for a run that only reads.
    OutputTarget* const swupAside = outputs.swup && outputs.swup->writesAside() ? outputs.swup.get() : nullptr;
    const bool hashSwupInSearch = request.hashParts && swupOn && (swupAside != nullptr || request.searchOnly);
    if (!openFailure.failed() && (swupAside != nullptr || hashSwupInSearch)) {
        swupSink.emplace(swupAside, hashSwupInSearch, behind, package.path());
        writeSwup = [&](const unsigned char* bytes, std::size_t length, Error& sinkError) {
            // The piece before may still be on its way to a slow disk (a data sync of many
            // megabytes); a window goes on answering meanwhile. These are the disk's waits, as at
            // the end of the run, not steps of the search.
            while (request.waitAside && !swupSink->idleWithin(kStepWhileWaiting)) {
                if (!steps.stopAsked())
                    steps.carryOn(RunProgress{RunPhase::Sync, 0, 0, facts.blocks});
            }
            swupWritten += static_cast<std::int64_t>(length);
            return bytes == nullptr ? swupSink->finish(sinkError) : swupSink->put(bytes, length, sinkError);
        };
    }

    const std::vector<unsigned char> marker = buildMarker();
    const SeekResult seek = SeekBinary(package, marker, [&](std::int64_t searchedUpTo) {
        searched = searchedUpTo;
        facts.blocks = searchBlocks(searched, searched >= opened.length);
        return step(RunProgress{RunPhase::Search, searchedUpTo, -1, facts.blocks});
    }, std::min(static_cast<std::size_t>(blockLength), kLargestSearchWindow), writeSwup,
                                       request.searchWindows);
    switch (seek.status) {
    case SeekStatus::Failed:
        return failure(seek.error);
    case SeekStatus::Stopped:
        return stopped();
    case SeekStatus::NotFound:
        // The search read the whole package: the last window searched ends with it.
        facts.blocks = searchBlocks(searched, true);
        return notAPackage(request.packagePath);
    case SeekStatus::Found:
        break;
    }
    const std::int64_t markerOffset = seek.offset;
    facts.markerOffset = markerOffset;
    facts.blocks = searchBlocksBefore(markerOffset);
    RunOutcome outcome;
    outcome.markerOffset = markerOffset;
    outcome.packageLength = opened.length;
    if (openFailure.failed())
        return failure(openFailure);
    if (request.searchOnly) {
        if (package.isStream()) {
            // Nothing can be read again: the rest is read once, to be counted or hashed.
            if (request.hashParts && swupOn)
                outcome.swupSha256 = swupSink->digest();
            if (xbiOn) {
                std::optional<PartSink> xbiHash;
                if (request.hashParts)
                    xbiHash.emplace(nullptr, true, behind, package.path());
                const std::int64_t rest
                    = xbiHash ? copyRest(package, nullptr, &*xbiHash, seek.readPast, blockLength, step, facts.blocks,
                                         outcome)
                              : countRest(package, static_cast<std::size_t>(blockLength), error);
                if (rest < 0)
                    return xbiHash ? outcome : failure(std::move(error));
                outcome.packageLength
                    = markerOffset + (xbiHash ? rest : static_cast<std::int64_t>(seek.readPast.size()) + rest);
                if (xbiHash)
                    outcome.xbiSha256 = xbiHash->digest();
            }
            return outcome;
        }
        if (!request.hashParts)
            return outcome;
        // What the real run would write, hashed as it is read, and only while it is what the run
        // would have split.
        if (swupOn)
            outcome.swupSha256 = swupSink->digest();
        if (xbiOn) {
            PartSink xbiHash(nullptr, true, behind, package.path());
            if (!copyXbi(package, nullptr, &xbiHash, markerOffset, blockLength, step, facts.blocks, outcome))
                return outcome;
            outcome.xbiSha256 = xbiHash.digest();
        }
        PackageState now;
        if (!package.status(now, error))
            return failure(std::move(error));
        if (!(now == opened) || !package.stillNamed())
            return failure(packageChanged(package));
        return outcome;
    }

    // The search took its time: a name may have come to name the package since the first check.
    error = findAnyOutputClash(files, request, package.path(), opened.identity, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));
    outputs.markCopying();
    if (package.isStream()) {
        // Nothing can be read again: the search wrote (and hashed) the SWUP part as it passed it,
        // and what it read past the marker starts the XBI part. The SWUP copy's blocks still count.
        if (swupOn) {
            facts.blocks += markerOffset / kBlock + 1;
            if (request.hashParts)
                outcome.swupSha256 = swupSink->digest();
        }
        if (xbiOn) {
            outputs.standardOutputWritten = request.xbiToStandardOutput;
            std::optional<PartSink> xbiCopy;
            if (request.hashParts)
                xbiCopy.emplace(outputs.xbi.get(), true, behind, package.path());
            const std::int64_t length = copyRest(package, outputs.xbi.get(), xbiCopy ? &*xbiCopy : nullptr,
                                                 seek.readPast, blockLength, step, facts.blocks, outcome);
            if (length < 0)
                return outcome;
            outcome.packageLength = markerOffset + length;
            if (xbiCopy)
                outcome.xbiSha256 = xbiCopy->digest();
        }
    } else {
        if (!package.setPosition(swupWritten, error))
            return failure(std::move(error));
        if (swupOn) {
            // A SWUP part that the search did not write (to a device) is hashed on its way now.
            std::optional<PartSink> swupCopy;
            if (request.hashParts && !swupSink)
                swupCopy.emplace(outputs.swup.get(), true, behind, package.path());
            if (!copyBlocks(package, outputs.swup.get(), swupCopy ? &*swupCopy : nullptr, markerOffset, swupWritten,
                            markerOffset / blockLength + 1, blockLength, RunPhase::SwupCopy, step, facts.blocks,
                            outcome))
                return outcome;
            if (request.hashParts)
                outcome.swupSha256 = swupCopy ? swupCopy->digest() : swupSink->digest();
        }
        if (xbiOn) {
            outputs.standardOutputWritten = request.xbiToStandardOutput;
            std::optional<PartSink> xbiCopy;
            if (request.hashParts)
                xbiCopy.emplace(outputs.xbi.get(), true, behind, package.path());
            if (!copyXbi(package, outputs.xbi.get(), xbiCopy ? &*xbiCopy : nullptr, markerOffset, blockLength, step,
                         facts.blocks, outcome))
                return outcome;
            if (xbiCopy)
                outcome.xbiSha256 = xbiCopy->digest();
        }
    }

    std::vector<Error> notRemoved;
    switch (outputs.commit(package, opened, xbiOutput, swupOutput, steps, facts.blocks, error, notRemoved)) {
    case CommitResult::Done:
        for (const OutputTarget* output : {outputs.xbi.get(), outputs.swup.get()}) {
            if (output != nullptr && output->warning().failed())
                outcome.warnings.push_back(output->warning());
        }
        outcome.warnings.insert(outcome.warnings.end(), notRemoved.begin(), notRemoved.end());
        return outcome;
    case CommitResult::Failed:
        return failure(std::move(error));
    case CommitResult::Stopped:
        return stopped();
    }
    return outcome;
}

// Before anything can fail: an older file that a killed run left aside, its name absent, goes
// back under the name, so that a run that fails, or only searches, leaves the name holding it.
std::vector<Error> putBackOlderFiles(const RunRequest& request)
{
    FileSystem& files = request.fileSystem != nullptr ? *request.fileSystem : systemFileSystem();
    std::vector<Error> notices;
    std::optional<FileIdentity> package;
    bool packageLookedAt = false;
    for (const auto& [on, path] : {std::pair{request.xbiSwitch == 1, &request.xbiPath},
                                   std::pair{request.swupSwitch == 1, &request.swupPath}}) {
        if (!on || path->empty())
            continue;
        if (!std::exchange(packageLookedAt, true))
            package = files.identityOf(request.packagePath);
        Error notice;
        if (files.putBackOlder(*path, package, notice))
            notices.push_back(std::move(notice));
    }
    return notices;
}

} // namespace

RunOutcome extractionRunWithProgress(const RunRequest& request, const ProgressCallback& step)
{
    std::vector<Error> putBack = putBackOlderFiles(request);
    // A stop that a signal asked for ends the run at its next step, whatever the front end says.
    const ProgressCallback carryOn = [&step](const RunProgress& progress) {
        return stopRequested() == 0 && (!step || step(progress));
    };
    StepsAndWaits steps(request.waitAside, carryOn);
    Outputs outputs(request.keepPartOnStop);
    PackageFacts facts;
    RunOutcome outcome = run(request, steps, outputs, facts);
    outcome.blocks = facts.blocks;
    // A front end may tell what the run found out before it failed.
    if (outcome.exit == RunExit::Failure || outcome.exit == RunExit::NotAPackage) {
        outcome.markerOffset = facts.markerOffset;
        outcome.packageLength = facts.packageLength;
    }
    // A read or write that such a signal cut short fails; the run was stopped all the same.
    if (outcome.exit == RunExit::Failure && stopRequested() != 0)
        outcome = stopped();
    if (outcome.exit == RunExit::Stopped)
        outputs.markStopped();
    outcome.warnings.insert(outcome.warnings.begin(), putBack.begin(), putBack.end());
    outcome.standardOutputWritten = outcome.exit != RunExit::Success && outputs.standardOutputWritten;
    steps.wait(RunProgress{RunPhase::Sync, 0, 0, outcome.blocks}, [&outputs] {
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
