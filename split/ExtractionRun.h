// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "Sha256.h"
#include "SearchWindows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trovik {

// Bytes of a search window and of a copy block: the unit in which every run counts its progress
// (RunProgress::blocks), whatever it moves per step; no run steps by less.
inline constexpr std::size_t kBlockLength = 8192;

// What a front end hands to one run. Paths are bytes, used exactly as given (no trimming).
struct RunRequest {
    int xbiSwitch = 1;  // switch values as the check boxes hold them: only 1 is on
    int swupSwitch = 0;
    std::string packagePath;
    std::string xbiPath;
    std::string swupPath;
    // A stopped run removes what it wrote; the window keeps it in "<output>.part" instead.
    bool keepPartOnStop = false;
    // Bytes each search window reads (at most 1 MiB) and each copy step moves, so also how often
    // the step callback runs. Long steps are what make a large split fast; the blocks a run counts
    // (RunProgress::blocks) are the same at any step length.
    std::size_t stepLength = kBlockLength;
    // Searches only: the run ends once the marker is found, writing and replacing nothing, with
    // the failure the real run would meet at its outputs where it can be seen without creating them.
    bool searchOnly = false;
    // Hashes each switched-on part with SHA-256 as its bytes pass on their way to the output
    // (with searchOnly: as they are read, once, to the package's end), reading nothing twice.
    bool hashParts = false;
    // The package is standard input, read once from where it stands (packagePath names it in
    // messages): the SWUP part is written as the search passes it, the XBI part once it is found.
    bool packageFromStandardInput = false;
    // The XBI part goes to standard output (xbiPath names it in messages), written directly.
    bool xbiToStandardOutput = false;
    // The waits for the disk at the end of the run (the syncs, the closes that free a replaced
    // file's blocks) are made on a thread of the run's own while the step keeps being called, a
    // few milliseconds apart, until each is over, so that a window goes on answering. A front end
    // with nothing to answer makes them in place, between its steps, and saves the thread.
    bool waitAside = true;
    // The search's windows, for a front end that splits many packages in one call and keeps them
    // from one run to the next; each run makes its own when null.
    SearchWindows* searchWindows = nullptr;
    // Where the files are opened; the system's when null.
    FileSystem* fileSystem = nullptr;
};

enum class RunExit {
    Success,     // both copies done (or skipped by their switches)
    NotAPackage, // the marker does not occur in the package
    Failure,     // something failed; error says what
    Stopped,     // the front end asked the run to stop after a step
};

struct RunOutcome {
    RunExit exit = RunExit::Success;
    // Set for Failure (and for NotAPackage, with kErrorNotAPackage), as it came up: each front end
    // words it.
    Error error;
    // Also for a failure, as far as the run got: where the marker starts, once the search found
    // it; the package's length when the run opened it (for one read once, as far as the run read
    // it: known once the XBI part is copied).
    std::int64_t markerOffset = -1;
    std::int64_t packageLength = -1;
    std::int64_t blocks = 0; // the blocks the run counted, up to its exit (RunProgress::blocks)
    // For Failure and Stopped: bytes of the XBI part had gone to standard output, which no run can
    // take back, so what it received is not the whole part.
    bool standardOutputWritten = false;
    // For Success with hashParts: the SHA-256 of each switched-on part.
    std::optional<Sha256Digest> xbiSha256;
    std::optional<Sha256Digest> swupSha256;
    // What a front end should tell whatever the exit: an older file that a killed run had left
    // under its hidden name and that this run put back first (kErrorOlderPutBack); for Success
    // also an output that could not keep the owner and group of the file it replaced, and an older
    // file that could not be removed (Operation::RemoveOlder).
    std::vector<Error> warnings;
};

// Called after every search window without a match and after every copy block.
// Returning false stops the run there; the outputs' names keep what they held.
using StepCallback = std::function<bool()>;

// Searches the package for the marker and writes the switched-on parts into their files. Each
// output replaces what its name held only once both are complete and on the disk; any other exit
// leaves the names as they were. All files are closed when it returns. It shows nothing and
// words nothing: a failure comes back as an Error. The bytes before the marker are read once: the
// search writes them into the SWUP file as it passes them. A signal that asked the program to
// stop (StopRequest.h) ends it as stopped at its next step. step is not called in the sync.
// It returns once every file of the run is closed, also where the closing was left to a thread.
RunOutcome ExtractionRun(const RunRequest& request, const StepCallback& step);

// Where a run stands at a step, for front ends that show more than a busy picture.
enum class RunPhase {
    Search,
    SwupCopy,
    XbiCopy,
    // The outputs are put on the disk and renamed into place: a step after every slice that
    // the disk has taken, and one before each name is replaced; waiting aside, also a step every
    // few milliseconds while a wait goes on, and while the files of the run are closed. No copy
    // block; a busy picture does not advance.
    Sync,
};

struct RunProgress {
    RunPhase phase = RunPhase::Search;
    std::int64_t done = 0;   // bytes searched, copied or on the disk so far in this phase
    std::int64_t total = -1; // bytes this phase handles in all; -1 while searching (not known yet)
    // Blocks of kBlockLength the run has passed so far, the phases before this one included: the
    // search windows of kBlockLength without a match (consecutive ones overlapping by the marker's
    // length) that lie in the bytes searched, then the copy blocks done, an empty last SWUP block
    // included. A run in steps of kBlockLength passes exactly one per step, so a busy picture that
    // moves by one frame per block shows the same frame at any step length. The sync adds none.
    std::int64_t blocks = 0;
};

using ProgressCallback = std::function<bool(const RunProgress&)>;

// The same run, telling the callback where it stands at every step, the steps of the sync
// included: a stop is honoured until the first name is replaced.
RunOutcome extractionRunWithProgress(const RunRequest& request, const ProgressCallback& step);

} // namespace trovik
