// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

namespace trovik {

// A failure as it travels up to the one place that shows it. The window shows the description;
// a command line names the file once and gives the reason after it.
struct Error {
    int number = 0;          // the system's errno, or one of our own codes; 0 means no failure
    std::string source;      // the layer that raised it, for example "trovik.BinaryFile"
    std::string description; // names the file and the reason: cannot open "/x": No such file or directory
    std::string path;        // the file the failure is about, as the user named it ("/x"); may be empty
    std::string reason;      // the reason alone, without the file: No such file or directory
    // Where a name leads into a folder that does not exist: that folder, as the name spells it
    // once its symlinks are followed, so that a front end can say which one without looking again.
    std::string missingFolder;

    bool failed() const { return number != 0; }
};

// A failure of an operation on one file: "ACTION "PATH": REASON" for the window, PATH and REASON
// apart for a front end that names the file itself.
inline Error fileError(int number, const char* source, const std::string& action, std::string path,
                       std::string reason)
{
    std::string description = action + " \"" + path + "\": " + reason;
    return Error{number, source, std::move(description), std::move(path), std::move(reason), {}};
}

// Our own error numbers, above every errno value of the system.
inline constexpr int kErrorNotAPackage = 30001; // the marker does not occur in the package
inline constexpr int kErrorOutputClash = 30002; // an output is the package, or both outputs are one file
inline constexpr int kErrorPackageShrank = 30003; // the package ended before the bytes it held at the search
inline constexpr int kErrorOutputBusy = 30004; // another run is writing the same output at this moment
inline constexpr int kErrorPackageChanged = 30005; // the package's length, time or identity changed during the run
inline constexpr int kErrorOutputChanged = 30006; // an output's file became something that cannot be replaced
inline constexpr int kErrorForeignSymlink = 30007; // another user's symlink in a sticky world-writable folder
inline constexpr int kErrorOwnershipLost = 30008; // a warning: the replaced file's owner and group could not be kept
inline constexpr int kErrorOutputHeld = 30009; // an output names the temporary of the run's other output

} // namespace trovik
