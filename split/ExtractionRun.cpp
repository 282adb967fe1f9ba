// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtractionRun.h"

#include "BinaryFile.h"
#include "Marker.h"
#include "OutputClash.h"
#include "OutputFile.h"
#include "SeekBinary.h"
#include "StopRequest.h"
#include "WriteBehind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace trovik {

namespace {

constexpr const char* kSource = "trovik.ExtractionRun";

// The search holds its window in memory; the copies move their bytes inside the kernel.
constexpr std::size_t kLargestSearchWindow = std::size_t(1) << 20;
// Steps from which the search hands the SWUP part to a second thread to write.
constexpr std::int64_t kWriteBehindStep = std::int64_t(256) << 10;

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

// What the package was when the run opened it; a download still growing or a file rewritten
// under the run must not pass for the package that was split. The change time also gives away a
// file rewritten in place whose modification time was put back.
struct PackageState {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t length = -1;
    struct timespec modified {};
    struct timespec changed {};

    bool operator==(const PackageState& other) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return device == other.device && inode == other.inode && length == other.length
            && same(modified, other.modified) && same(changed, other.changed);
    }
};

bool packageState(BinaryFile& package, PackageState& state, Error& error)
{
    struct stat info {};
    if (::fstat(package.descriptor(), &info) != 0) {
        error = fileError(errno, kSource, "cannot read", package.path(), std::strerror(errno));
        return false;
    }
    state = {info.st_dev, info.st_ino, -1, info.st_mtim, info.st_ctim};
    state.length = package.length(error);
    return state.length >= 0;
}

Error packageChanged(const BinaryFile& package)
{
    return Error{kErrorPackageChanged, kSource,
                 "the package \"" + package.path() + "\" changed during the run; no output was replaced",
                 package.path(), "the file changed during the run; no output was replaced"};
}

// Bytes of the outputs that the sync waits for between two of its steps.
constexpr std::int64_t kSyncSlice = std::int64_t(512) << 10;

enum class CommitResult { Done, Failed, Stopped };

// The outputs of one run, removed or kept as the run ends unless commit() put them in place.
class Outputs {
public:
    Outputs(bool keepPartOnStop) : keepPartOnStop_(keepPartOnStop) {}
    ~Outputs()
    {
        // A stop in the search keeps nothing: to the user no output had been opened yet.
        const bool keep = stopped_ && keepPartOnStop_ && copying_;
        for (OutputFile* output : {&swup, &xbi}) {
            if (keep)
                output->keepAsPart();
            else
                output->discard();
        }
    }
    void markStopped() { stopped_ = true; }
    void markCopying() { copying_ = true; }

    // Everything written reaches the disk, in slices with a step after each; then, while the
    // package is what it was and no name has come to name it, each temporary takes its name. A
    // stop is honoured before each rename; a failing rename, or a stop before the second, puts
    // the name already replaced back as it was.
    CommitResult commit(BinaryFile& package, const PackageState& opened, const OutputPath& xbiPath,
                        const OutputPath& swupPath, const ProgressCallback& step, Error& error)
    {
        const bool renames[] = {swup.writesAside(), xbi.writesAside()};
        std::int64_t total = 0;
        for (OutputFile* output : {&swup, &xbi})
            total += output->isOpen() ? output->file().pendingWriteBack() : 0;
        std::int64_t done = 0;
        const auto carryOn = [&] { return step(RunProgress{RunPhase::Sync, done, total}); };
        for (OutputFile* output : {&swup, &xbi}) {
            while (output->isOpen() && output->file().pendingWriteBack() > 0) {
                const std::int64_t before = output->file().pendingWriteBack();
                if (!output->file().waitForWriteBack(kSyncSlice, error))
                    return CommitResult::Failed;
                done += before - output->file().pendingWriteBack();
                if (!carryOn())
                    return CommitResult::Stopped;
            }
        }
        for (OutputFile* output : {&swup, &xbi}) {
            if (output->isOpen() && !output->finish(error))
                return CommitResult::Failed;
        }
        PackageState now;
        struct stat named {};
        if (!packageState(package, now, error))
            return CommitResult::Failed;
        if (!(now == opened) || ::stat(package.path().c_str(), &named) != 0 || named.st_dev != opened.device
            || named.st_ino != opened.inode) {
            error = packageChanged(package);
            return CommitResult::Failed;
        }
        for (auto [output, path] : {std::pair{&swup, &swupPath}, std::pair{&xbi, &xbiPath}}) {
            if (output->namesFile(FileIdentity{opened.device, opened.inode, {}})) {
                error = packageClash(package, *path);
                return CommitResult::Failed;
            }
            if (!output->checkTarget(error))
                return CommitResult::Failed;
        }
        if (renames[0] && !carryOn())
            return CommitResult::Stopped;
        if (!swup.replace(error))
            return CommitResult::Failed;
        if (renames[1] && !carryOn()) {
            swup.restore();
            return CommitResult::Stopped;
        }
        if (!xbi.replace(error)) {
            swup.restore();
            return CommitResult::Failed;
        }
        // The older files go only once the new names are on the disk; until then both can come back.
        if (!swup.syncFolder(error) || !xbi.syncFolder(error)) {
            xbi.restore();
            swup.restore();
            return CommitResult::Failed;
        }
        swup.settle();
        xbi.settle();
        return CommitResult::Done;
    }

    OutputFile xbi;
    OutputFile swup;

private:
    static Error packageClash(const BinaryFile& package, const OutputPath& output)
    {
        return Error{kErrorOutputClash, kSource,
                     std::string("the ") + output.name + " file \"" + output.path + "\" is the package \""
                         + package.path() + "\" itself",
                     output.path, "it is the package \"" + package.path() + "\" itself"};
    }

    bool keepPartOnStop_;
    bool stopped_ = false;
    bool copying_ = false;
};

Error packageShrank(const BinaryFile& package)
{
    return fileError(kErrorPackageShrank, kSource, "cannot read", package.path(),
                     "the file became shorter during the run");
}

// Copies length bytes from the package's position in blocks of blockLength, with a step after
// every block. blocks is fixed by the caller, so an empty last block still takes its step. The
// first alreadyWritten bytes are in the output already (the search wrote them) and are not read
// again; their blocks still take their steps, so the run keeps its pace.
bool copyBlocks(BinaryFile& package, BinaryFile& output, std::int64_t length, std::int64_t alreadyWritten,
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
    outcome.error = Error{kErrorNotAPackage, kSource, "This is not a Siemens Flash Package.", packagePath,
                          "This is not a Siemens Flash Package."};
    outcome.message = kNotAPackageMessage;
    return outcome;
}

// Opens the switched-on outputs, XBI first. A failure is kept, not returned: it counts only once
// the search has found the marker, as a package without it is reported as such whatever its
// outputs would have met.
Error openOutputs(Outputs& outputs, const RunRequest& request, const PackageState& package, const OutputPath& xbiPath,
                  const OutputPath& swupPath)
{
    Error error;
    const FileIdentity packageIdentity{package.device, package.inode, {}};
    if (xbiPath.on && !(outputs.xbi = OutputFile::open(request.xbiPath, packageIdentity, error)).isOpen())
        return error;
    if (swupPath.on && !(outputs.swup = OutputFile::open(request.swupPath, packageIdentity, error)).isOpen())
        return error;
    // Names that did not exist can still turn out to be one file once created; nothing is written yet.
    if (xbiPath.on && swupPath.on && outputs.xbi.file().isSameFileAs(outputs.swup.file()))
        return outputsAreOneFile(xbiPath, swupPath);
    return {};
}

RunOutcome run(const RunRequest& request, const ProgressCallback& step, Outputs& outputs)
{
    const bool xbiOn = request.xbiSwitch == 1;
    const bool swupOn = request.swupSwitch == 1;
    // A step shorter than the marker could not carry a search window past it.
    const auto blockLength = static_cast<std::int64_t>(std::max(request.stepLength, kBlockLength));

    Error error;
    BinaryFile package = BinaryFile::openForReading(request.packagePath, error);
    if (!package.isOpen())
        return failure(std::move(error));
    // The XBI copy reads the package again from the marker on; a pipe cannot give its bytes again.
    PackageState opened;
    if (!packageState(package, opened, error)) {
        if (error.number == ESPIPE)
            error = fileError(ESPIPE, kSource, "cannot split", request.packagePath,
                              "it is a pipe or a terminal, and the package must be read twice");
        return failure(std::move(error));
    }

    const OutputPath xbiOutput{xbiOn, request.xbiPath, "XBI"};
    const OutputPath swupOutput{swupOn, request.swupPath, "SWUP"};
    error = findOutputClash(package, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));

    // The outputs are open before the search, so that it can write the SWUP part as it passes
    // it. Only into a temporary, though: a device or a pipe gets nothing before the marker is found.
    const Error openFailure = request.searchOnly ? Error{} : openOutputs(outputs, request, opened, xbiOutput, swupOutput);
    OutputFile& xbi = outputs.xbi;
    OutputFile& swup = outputs.swup;
    std::int64_t swupWritten = 0;
    SeekSink writeSwup;
    // With long steps the SWUP part is written on a second thread while the search reads on; the
    // window's short steps would spend more on handing over than the overlap gains.
    std::optional<WriteBehind> swupBehind;
    if (!openFailure.failed() && swup.isOpen() && swup.writesAside()) {
        if (blockLength >= kWriteBehindStep)
            swupBehind.emplace(swup.file());
        writeSwup = [&swup, &swupBehind, &swupWritten](const unsigned char* bytes, std::size_t length,
                                                       Error& sinkError) {
            swupWritten += static_cast<std::int64_t>(length);
            if (!swupBehind)
                return swup.file().writeAll(bytes, length, sinkError);
            return bytes == nullptr ? swupBehind->finish(sinkError) : swupBehind->write(bytes, length, sinkError);
        };
    }

    const std::vector<unsigned char> marker = buildMarker();
    const SeekResult seek = SeekBinary(package, marker, [&step](std::int64_t searchedUpTo) {
        return step(RunProgress{RunPhase::Search, searchedUpTo, -1});
    }, std::min(static_cast<std::size_t>(blockLength), kLargestSearchWindow), writeSwup);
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
    if (request.searchOnly)
        return outcome;
    if (openFailure.failed())
        return failure(openFailure);

    // The search took its time: a name may have come to name the package since the first check.
    error = findOutputClash(package, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));
    outputs.markCopying();
    if (!package.setPosition(swupWritten, error))
        return failure(std::move(error));

    if (swupOn
        && !copyBlocks(package, swup.file(), markerOffset, swupWritten, markerOffset / blockLength + 1, blockLength,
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
        if (!copyBlocks(package, xbi.file(), length, 0, blocks, blockLength, RunPhase::XbiCopy, step, outcome))
            return outcome;
    }

    switch (outputs.commit(package, opened, xbiOutput, swupOutput, step, error)) {
    case CommitResult::Done:
        for (const OutputFile* output : {&xbi, &swup}) {
            if (output->warning().failed())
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
    Outputs outputs(request.keepPartOnStop);
    RunOutcome outcome = run(request, carryOn, outputs);
    // A read or write that such a signal cut short fails; the run was stopped all the same.
    if (outcome.exit == RunExit::Failure && stopRequested() != 0)
        outcome = stopped();
    if (outcome.exit == RunExit::Stopped)
        outputs.markStopped();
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
