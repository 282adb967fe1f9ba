// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinaryFile.h"
#include "Error.h"
#include "FileSystem.h"
#include "NamedPlace.h"
#include "Replacement.h"
#include "TemporaryFile.h"

#include <optional>
#include <string>

namespace trovik {

// One output of a run. A regular file, or a name that does not exist yet, is written to a new
// temporary file in the folder of the file it names (beside a symlink's target, so the symlink
// stays) and takes the name only when the whole run has succeeded; until then the name keeps what
// it held. A name of an open descriptor (/dev/stdout, /dev/fd/N) is written through that
// descriptor from where it stands, and anything else (a device, a terminal, a pipe) directly, as
// there is nothing to replace. The temporary is locked while its run lasts, so a later run can
// tell one left by a killed run (removed and made anew) from one that a run in progress is
// writing (refused).
class OutputFile final : public OutputTarget {
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(OutputFile&&) noexcept = default;
    // Taking another output's place would have to remove this one's temporary first, which a
    // member-wise move cannot do; no caller needs it.
    OutputFile& operator=(OutputFile&&) = delete;

    // keep is a file that the output must never remove or rename (the package): found at one of
    // the output's hidden names, it makes the open fail.
    static OutputFile open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error);
    // Writes through a duplicate of a descriptor of this process (standard output) from where it
    // stands, nothing cut or renamed; path is the name its messages give.
    static OutputFile throughDescriptor(int descriptor, const std::string& path, Error& error);
    // What open() would refuse before it creates anything, with the same error; open() runs it first.
    static bool check(const std::string& path, const std::optional<FileIdentity>& keep, Error& error);

    bool isOpen() const { return file_.isOpen(); }
    // True while it writes to a temporary that takes the name only at the end, so that bytes
    // written to it early cost nothing if the run ends otherwise.
    bool writesAside() const override { return state_ == State::Writing; }
    BinaryFile& file() { return file_; }
    const BinaryFile& file() const { return file_; }
    bool writeAll(const void* buffer, std::size_t length, Error& error) override
    {
        return file_.writeAll(buffer, length, error);
    }
    // True when both are open on one file (two new names that a file system takes for one).
    bool isSameFileAs(const OutputTarget& other) const override;
    std::int64_t pendingWriteBack() const override { return isOpen() ? file_.pendingWriteBack() : 0; }
    bool waitForWriteBack(std::int64_t slice, Error& error) override { return file_.waitForWriteBack(slice, error); }
    const std::string& path() const override { return path_; }
    // Set when the file to be replaced could keep neither its owner nor its group, and someone who
    // could read it may not read the new one; number is kErrorOwnershipLost.
    const Error& warning() const override { return warning_; }

    // Puts what was written on the disk and closes it; the temporary stays locked until it is
    // renamed or removed.
    bool finish(Error& error) override;
    // True when the name as given, or the file the temporary will replace, is now that file.
    bool namesFile(const FileIdentity& file) const override;
    // Refuses a replacement when the file to be replaced is no longer a plain file.
    bool checkTarget(Error& error) const override;
    // Renames the temporary over the name; the older content, if any, stays under a hidden name
    // until settle() removes it or restore() puts it back.
    bool replace(Error& error) override;
    // As OutputTarget::restore (FileSystem.h): back to Finished, or Closed where the older file was
    // moved aside for want of hard links.
    void restore() override;
    // Makes the renames last across a power loss; until settle() the older content can still come back.
    bool syncFolder(Error& error) override;
    // Removes the older content and closes the output; a removal that fails is a warning. The
    // file replaced stays held until the output is destroyed, so that the close that frees its
    // blocks happens where the run lets go of its outputs, which a window has made on a thread of
    // its own.
    Error settle() override;
    // As FileSystem::putBackOlder.
    static bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice);
    // Keeps what was written under the output's name with ".part" appended, or ".part.1", ".part.2"
    // and so on when that name is taken: it never replaces a file. Returns the path it was kept
    // at, or an empty string when nothing was kept.
    std::string keepAsPart() override;
    // Removes the temporary; the name stays as it was.
    void discard() override;

private:
    // Replaced: the temporary holds the name, and the replacement knows how it got there.
    enum class State { Closed, Direct, Writing, Finished, Replaced };
    void release();

    BinaryFile file_;
    std::string path_; // as given, for messages
    Error warning_;
    // Where it writes aside: the hidden file it writes, and the folder and names it replaces in
    // (the folder of the file the temporary replaces, beside a symlink's target).
    TemporaryFile temporary_;
    Replacement replacement_;
    UniqueFd replaced_; // the file replaced, after settle(): its last close frees its blocks
    State state_ = State::Closed;
};

} // namespace trovik
