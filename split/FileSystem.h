// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovik {

// What a run compares to tell that its package changed while it was read. Times are in the
// system's own units; only equality counts.
struct FileStatus {
    std::int64_t length = -1;
    std::int64_t writeSeconds = 0;
    std::int64_t writeFraction = 0;
    // The status change (POSIX), which also gives away a rewrite whose write time was put back.
    std::int64_t changeSeconds = 0;
    std::int64_t changeFraction = 0;
    FileIdentity identity;

    bool operator==(const FileStatus&) const = default;
};

// What a name leads to, once everything the system follows on the way has been followed.
enum class PlaceKind {
    RegularFile,
    Folder,
    Missing, // a name not there yet in a folder that is
    // Anything a run can only write through, never replace: a device, a pipe, a terminal, a name
    // of /proc or /sys, a descriptor of this process (/dev/stdout).
    Other,
};

struct Place {
    PlaceKind kind = PlaceKind::Missing;
    // The folder that holds the final name, as a path, and that name ("." for a name that ends in
    // a separator); empty for an Other that stands in no folder (a descriptor, a device).
    std::string folder;
    std::string name;
    // The file's; for Missing its folder's, with the name as the system compares it.
    FileIdentity identity;
};

class OutputTarget;

// How messages name standard input as the package and standard output as the XBI output.
inline constexpr char kStandardStreamName[] = "-";

// The package of a run, open for reading; closed when the object goes. Failures come as Errors
// that name the file and carry the system's code.
class PackageFile {
public:
    virtual ~PackageFile() = default;

    virtual const std::string& path() const = 0;
    virtual bool setPosition(std::int64_t offset, Error& error) = 0;
    // Reads up to length bytes; fewer only where the file ends. Returns the count, or -1 on failure.
    virtual std::int64_t read(void* buffer, std::size_t length, Error& error) = 0;
    // Length of the file now, or -1 on failure.
    virtual std::int64_t length(Error& error) = 0;
    virtual bool status(FileStatus& status, Error& error) = 0;
    // True while the package's name still leads to the file that is open.
    virtual bool stillNamed() const = 0;
    // Moves up to length bytes from the position to the end of what was written to output.
    // Returns the count moved (fewer only where the package ends), or -1 on failure.
    virtual std::int64_t copyTo(OutputTarget& output, std::size_t length, Error& error);
    // True for a package that can be read only once, from where it stands (standard input): no
    // position can be set and its length is known only at its end.
    virtual bool isStream() const { return false; }

private:
    // The plain copy's buffer, kept with the package: a run of many steps makes it once.
    std::vector<unsigned char> copyBuffer_;
};

// One output of a run. A file is written aside and takes its name only in replace(); until then
// the name keeps what it held.
class OutputTarget {
public:
    virtual ~OutputTarget() = default;

    virtual const std::string& path() const = 0;
    // True while it writes to a temporary that takes the name only at the end, so that bytes
    // written to it early cost nothing if the run ends otherwise.
    virtual bool writesAside() const = 0;
    virtual bool writeAll(const void* buffer, std::size_t length, Error& error) = 0;
    // True when both are open on one file (two new names that a file system takes for one).
    virtual bool isSameFileAs(const OutputTarget& other) const = 0;
    // Bytes written that are not yet known to be on the disk.
    virtual std::int64_t pendingWriteBack() const { return 0; }
    // Waits until up to slice more of them are on the disk.
    virtual bool waitForWriteBack(std::int64_t slice, Error& error)
    {
        (void)slice, (void)error;
        return true;
    }
    // Puts what was written on the disk; the temporary stays held until it is renamed or removed.
    virtual bool finish(Error& error) = 0;
    // True when the name as given, or the file the temporary will replace, is now that file.
    virtual bool namesFile(const FileIdentity& file) const = 0;
    // Refuses a replacement when the file to be replaced is no longer one that may be replaced.
    virtual bool checkTarget(Error& error) const = 0;
    // Puts the temporary in the name; the older content stays under a hidden name until settle()
    // removes it or restore() puts it back.
    virtual bool replace(Error& error) = 0;
    // Undoes replace(): the older content (or nothing, for a name that held nothing) is back in
    // the name, and what was written is back under its temporary, so that the output is as it was
    // before replace() and discard() removes it or keepAsPart() keeps it. Where a replaced file
    // could come back only by dropping what was written (a file system with neither an exchange
    // nor hard links: FAT, exFAT), it comes back all the same and the output ends, holding nothing.
    virtual void restore() = 0;
    // Makes the renames last across a power loss.
    virtual bool syncFolder(Error& error) = 0;
    // Once the new names are on the disk (syncFolder()), removes the older content and ends the
    // output. The new content is in place whatever the removal meets: a removal that fails comes
    // back as a warning (Operation::RemoveOlder, the hidden name that keeps the older content).
    // The replaced file may stay held until the output is destroyed: the close that frees its
    // blocks can take a while, and the destruction is where the run lets go of everything at once.
    virtual Error settle() = 0;
    // Keeps what was written under the name with ".part" (".part.1", ".part.2"...) appended,
    // never replacing a file. Returns the path it was kept at, or an empty string.
    virtual std::string keepAsPart() = 0;
    // Removes the temporary; the name stays as it was.
    virtual void discard() = 0;
    // What a front end should tell although the run succeeded; empty when nothing.
    virtual const Error& warning() const = 0;
};

// Everything a run does to the file system goes through this, once for each system; a test can
// hand a run one of its own that fails where it wants.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing file for reading that no one may write while it is open where the system
    // allows; never creates one.
    virtual std::unique_ptr<PackageFile> openPackage(const std::string& path, Error& error) = 0;
    // Standard input as the package, read once from where it stands; its path() is "-". A
    // terminal is refused (kErrorPackageIsTerminal): no one types a firmware image.
    virtual std::unique_ptr<PackageFile> openStandardInput(Error& error) = 0;
    // Standard output as an output, written directly from where it stands; its path() is "-".
    virtual std::unique_ptr<OutputTarget> openStandardOutput(Error& error) = 0;
    // The file standard output is open on, for the clash check; none for a pipe or a console
    // where the system gives no identity.
    virtual std::optional<FileIdentity> standardOutputIdentity() = 0;
    // keep is a file that the output must never remove or rename (the package).
    virtual std::unique_ptr<OutputTarget> openOutput(const std::string& path, const std::optional<FileIdentity>& keep,
                                                     Error& error) = 0;
    // What openOutput would refuse that can be seen without creating or changing anything, with
    // the same error: openOutput runs this check first. True when nothing stands in the way yet.
    virtual bool checkOutput(const std::string& path, const std::optional<FileIdentity>& keep, Error& error) = 0;
    // Where an earlier run was killed while the older file of the output path was aside (its name
    // absent, the file under ".NAME.trovik-old"), puts it back under the name, never over a file,
    // and sets notice to a warning that says so (kErrorOlderPutBack). keep (the package) is never
    // moved. True when it put one back.
    virtual bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice) = 0;
    // Where path leads now, as this system follows it: the one answer to "is this name that
    // file". In a folder that anyone may write to and only owners may delete from (/tmp), another
    // user's symlink is not followed (kErrorForeignSymlink), as the kernel's own rule for them has it.
    // Where it leads nowhere, error says why as a failure to open path (with missingFolder where
    // a folder on the way is not there).
    virtual bool resolve(const std::string& path, Place& place, Error& error) = 0;
    // The identity that path leads to, or none where it leads nowhere: for callers that leave the
    // reason to the open that follows.
    std::optional<FileIdentity> identityOf(const std::string& path);
};

// The file system of the system the program runs on.
FileSystem& systemFileSystem();

} // namespace trovik
