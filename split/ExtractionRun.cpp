// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExtractionRun.h"

#include "BinaryFile.h"
#include "Marker.h"
#include "OutputClash.h"
#include "OutputFile.h"
#include "SeekBinary.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <sys/stat.h>

namespace trovik {

namespace {

constexpr const char* kSource = "trovik.ExtractionRun";

// The search holds its window in memory; the copies move their bytes inside the kernel.
constexpr std::size_t kLargestSearchWindow = std::size_t(1) << 20;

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
// under the run must not pass for the package that was split.
struct PackageState {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t length = -1;
    struct timespec modified {};

    bool operator==(const PackageState& other) const
    {
        return device == other.device && inode == other.inode && length == other.length
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

bool packageState(BinaryFile& package, PackageState& state, Error& error)
{
    struct stat info {};
    if (::fstat(package.descriptor(), &info) != 0) {
        error = fileError(errno, kSource, "cannot read", package.path(), std::strerror(errno));
        return false;
    }
    state = {info.st_dev, info.st_ino, -1, info.st_mtim};
    state.length = package.length(error);
    return state.length >= 0;
}

Error packageChanged(const BinaryFile& package)
{
    return Error{kErrorPackageChanged, kSource,
                 "the package \"" + package.path() + "\" changed during the run; no output was replaced",
                 package.path(), "the file changed during the run; no output was replaced"};
}

// The outputs of one run, removed or kept as the run ends unless commit() put them in place.
class Outputs {
public:
    Outputs(bool keepPartOnStop) : keepPartOnStop_(keepPartOnStop) {}
    ~Outputs()
    {
        for (OutputFile* output : {&swup, &xbi}) {
            if (stopped_ && keepPartOnStop_)
                output->keepAsPart();
            else
                output->discard();
        }
    }
    void markStopped() { stopped_ = true; }

    // Everything written reaches the disk; then, while the package is what it was and no name
    // has come to name it, each temporary takes its name. A failing rename puts the names already
    // replaced back as they were.
    bool commit(BinaryFile& package, const PackageState& opened, const OutputPath& xbiPath,
                const OutputPath& swupPath, Error& error)
    {
        for (OutputFile* output : {&swup, &xbi}) {
            if (output->isOpen() && !output->finish(error))
                return false;
        }
        PackageState now;
        struct stat named {};
        if (!packageState(package, now, error))
            return false;
        if (!(now == opened) || ::stat(package.path().c_str(), &named) != 0 || named.st_dev != opened.device
            || named.st_ino != opened.inode) {
            error = packageChanged(package);
            return false;
        }
        for (auto [output, path] : {std::pair{&swup, &swupPath}, std::pair{&xbi, &xbiPath}}) {
            if (output->namesFile(FileIdentity{opened.device, opened.inode, {}})) {
                error = packageClash(package, *path);
                return false;
            }
            if (!output->checkTarget(error))
                return false;
        }
        if (!swup.replace(error))
            return false;
        if (!xbi.replace(error)) {
            swup.restore();
            return false;
        }
        // The older files go only once the new names are on the disk; until then both can come back.
        if (!swup.syncFolder(error) || !xbi.syncFolder(error)) {
            xbi.restore();
            swup.restore();
            return false;
        }
        swup.settle();
        xbi.settle();
        return true;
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
};

Error packageShrank(const BinaryFile& package)
{
    return fileError(kErrorPackageShrank, kSource, "cannot read", package.path(),
                     "the file became shorter during the run");
}

// Copies length bytes from the package's position in blocks of blockLength, with a step after
// every block. blocks is fixed by the caller, so an empty last block still takes its step.
bool copyBlocks(BinaryFile& package, BinaryFile& output, std::int64_t length, std::int64_t blocks,
                std::int64_t blockLength, RunPhase phase, const ProgressCallback& step, RunOutcome& outcome)
{
    std::int64_t copied = 0;
    for (std::int64_t block = 0; block < blocks; ++block) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(blockLength, length - copied));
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
    // A step shorter than the marker could not carry a search window past it.
    const auto blockLength = static_cast<std::int64_t>(std::max(request.stepLength, kBlockLength));

    Error error;
    BinaryFile package = BinaryFile::openForReading(request.packagePath, error);
    if (!package.isOpen())
        return failure(std::move(error));
    // The package is read twice, by the search and by the copies; a pipe cannot give its bytes again.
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

    const std::vector<unsigned char> marker = buildMarker();
    const SeekResult seek = SeekBinary(package, marker, [&step](std::int64_t searchedUpTo) {
        return !step || step(RunProgress{RunPhase::Search, searchedUpTo, -1});
    }, std::min(static_cast<std::size_t>(blockLength), kLargestSearchWindow));
    switch (seek.status) {
    case SeekStatus::Failed:
        return failure(seek.error);
    case SeekStatus::Stopped:
        return stopped();
    case SeekStatus::NotFound: {
        RunOutcome outcome;
        outcome.exit = RunExit::NotAPackage;
        outcome.error = Error{kErrorNotAPackage, kSource, "This is not a Siemens Flash Package.", request.packagePath,
                              "This is not a Siemens Flash Package."};
        outcome.message = kNotAPackageMessage;
        return outcome;
    }
    case SeekStatus::Found:
        break;
    }
    const std::int64_t markerOffset = seek.offset;
    RunOutcome outcome;
    outcome.markerOffset = markerOffset;
    outcome.packageLength = opened.length;
    if (request.searchOnly)
        return outcome;

    Outputs outputs(request.keepPartOnStop);
    OutputFile& xbi = outputs.xbi;
    OutputFile& swup = outputs.swup;
    // The search took its time: a name may have come to name the package since the first check.
    error = findOutputClash(package, xbiOutput, swupOutput);
    if (error.failed())
        return failure(std::move(error));
    const FileIdentity packageIdentity{opened.device, opened.inode, {}};
    if (xbiOn && !(xbi = OutputFile::open(request.xbiPath, packageIdentity, error)).isOpen())
        return failure(std::move(error));
    if (swupOn && !(swup = OutputFile::open(request.swupPath, packageIdentity, error)).isOpen())
        return failure(std::move(error));
    // Names that did not exist can still turn out to be one file once created; nothing is written yet.
    if (xbiOn && swupOn && xbi.file().isSameFileAs(swup.file()))
        return failure(outputsAreOneFile(xbiOutput, swupOutput));
    if (!package.setPosition(0, error))
        return failure(std::move(error));

    if (swupOn
        && !copyBlocks(package, swup.file(), markerOffset, markerOffset / blockLength + 1, blockLength,
                       RunPhase::SwupCopy, step, outcome)) {
        if (outcome.exit == RunExit::Stopped)
            outputs.markStopped();
        return outcome;
    }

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
        if (!copyBlocks(package, xbi.file(), length, blocks, blockLength, RunPhase::XbiCopy, step, outcome)) {
            if (outcome.exit == RunExit::Stopped)
                outputs.markStopped();
            return outcome;
        }
    }

    if (!outputs.commit(package, opened, xbiOutput, swupOutput, error))
        return failure(std::move(error));
    for (const OutputFile* output : {&xbi, &swup}) {
        if (output->warning().failed())
            outcome.warnings.push_back(output->warning());
    }
    return outcome;
}

RunOutcome ExtractionRun(const RunRequest& request, const StepCallback& step)
{
    if (!step)
        return extractionRunWithProgress(request, {});
    return extractionRunWithProgress(request, [&step](const RunProgress&) { return step(); });
}

} // namespace trovik
