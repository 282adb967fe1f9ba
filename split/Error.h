// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

namespace trovik {

// What a run was doing to a file when it failed. Each front end words it (ErrorText.h).
enum class Operation {
    None,
    Open,
    Read,
    Write,
    SetPosition,
    GetLength,
    GetStatus,
    Close,
    Create,
    CreateTemporary, // the new file that is written aside and takes the output's name at the end
    Replace,
    WriteFolder,     // putting the renames in the output's folder on the disk
    Split,
    Replaced,        // done, for a warning about the file it replaced
    RemoveOlder,     // removing the older file once the new one has its name, for a warning
    PutBack,         // done before the run: the older file back under its name, for a warning
};

// Which output of a run a file is, where a sentence calls it by its part.
enum class OutputRole { None, Xbi, Swup };

// A failure as it travels up, unchanged, to the one place that shows it: what failed, on which
// file, and why, with no sentence made yet; each front end words it its own way.
struct Error {
    Error() = default;
    Error(Operation operation, std::string path, int number, OutputRole role = OutputRole::None)
        : operation(operation), path(std::move(path)), number(number), role(role)
    {
    }

    Operation operation = Operation::None;
    std::string path; // the file the failure is about, as the user named it; may be empty
    int number = 0;   // the system's code (errno, or a Win32 code on Windows), or one of ours below; 0: no failure
    OutputRole role = OutputRole::None; // for kErrorOutputClash: which output path is
    // The second name that a reason refers to, each where it applies (empty otherwise):
    std::string package;       // kErrorOutputClash: the package that this output is
    std::string otherOutput;   // kErrorOutputClash: the other output, which is the same file as this one
    std::string hiddenName;    // kErrorOutputClash: the hidden name of this output that the package is at;
                               // RemoveOlder, kErrorOlderPutBack: the hidden name of the older file
    // A system code for a name that leads nowhere: the folder on the way that does not exist, as
    // the name spells it once its symlinks are followed, so that a front end can say which one.
    std::string missingFolder;

    bool failed() const { return number != 0; }
};

// Our own codes, above every errno value of the system.
inline constexpr int kErrorNotAPackage = 30001; // the marker does not occur in the package
inline constexpr int kErrorOutputClash = 30002; // an output is the package, or both outputs are one file
inline constexpr int kErrorPackageShrank = 30003; // the package ended before the bytes it held at the search
inline constexpr int kErrorOutputBusy = 30004; // another run is writing the same output at this moment
inline constexpr int kErrorPackageChanged = 30005; // the package's length, time or identity changed during the run
inline constexpr int kErrorOutputChanged = 30006; // an output's file became something that cannot be replaced
inline constexpr int kErrorForeignSymlink = 30007; // another user's symlink in a sticky world-writable folder
inline constexpr int kErrorOwnershipLost = 30008; // a warning: the replaced file's owner and group could not be kept
inline constexpr int kErrorPackageIsPipe = 30009; // the package cannot be read twice (a pipe, a terminal)
inline constexpr int kErrorOutputHeld = 30010; // an output names the temporary of the run's other output
inline constexpr int kErrorPackageIsDevice = 30011; // the package is a character device (/dev/zero), not a file or a disk
inline constexpr int kErrorOlderPutBack = 30012; // a warning: the older file left aside by a killed run is back
inline constexpr int kErrorHashFailed = 30013; // the system's library refused to compute a part's SHA-256
inline constexpr int kErrorPackageIsTerminal = 30014; // standard input, as the package, is a terminal
inline constexpr int kErrorSwupNotAside = 30015; // a package read once, and a SWUP output that cannot be written aside

// The refusal of an output one of whose hidden names (its temporary, the older file's) holds the
// package, which a run would take there for a left-over to remove.
inline Error packageAtHiddenName(const std::string& path, const std::string& hidden)
{
    Error error{Operation::Write, path, kErrorOutputClash};
    error.hiddenName = hidden;
    return error;
}

} // namespace trovik
