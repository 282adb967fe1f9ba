// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ExtractionRun.h"
#include "RunMessages.h"
#include "TempDir.h"

#include <filesystem>
#include <map>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace trovik::test {

// Open descriptors (on Windows: handles) of this process; a run must leave the count as it found it.
inline int openDescriptorCount()
{
#ifdef _WIN32
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return static_cast<int>(count);
#else
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
#endif
}

// What the window shows when the run has ended: the tests read a failure in the window's words.
inline std::string windowText(const RunOutcome& outcome)
{
    return rules::outcomeMessage(outcome, false);
}

// Steps of one run, counted by phase.
struct StepCounts {
    int search = 0;
    int swup = 0;
    int xbi = 0;
    bool operator==(const StepCounts&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StepCounts& counts)
{
    return out << "{search " << counts.search << ", swup " << counts.swup << ", xbi " << counts.xbi << "}";
}

inline bool countStep(StepCounts& counts, const RunProgress& progress)
{
    switch (progress.phase) {
    case RunPhase::Search: ++counts.search; break;
    case RunPhase::SwupCopy: ++counts.swup; break;
    case RunPhase::XbiCopy: ++counts.xbi; break;
    case RunPhase::Sync: break; // no block: the busy picture does not advance
    }
    return true;
}

inline RunOutcome runCounting(const RunRequest& request, StepCounts& counts)
{
    return extractionRunWithProgress(request, [&counts](const RunProgress& progress) { return countStep(counts, progress); });
}


// Everything in a folder, name by name, with its bytes; symlinks as their target text.
using FolderContent = std::map<std::string, std::string>;

inline FolderContent contentOf(const std::filesystem::path& folder)
{
    FolderContent all;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            all[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const Bytes bytes = readFile(entry.path());
            all[name] = std::string(bytes.begin(), bytes.end());
        } else {
            all[name] = "(other)";
        }
    }
    return all;
}

inline Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace trovik::test
