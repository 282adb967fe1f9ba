// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BinaryFile.h"
#include "Error.h"

#include <string>

#include <sys/types.h>

namespace trovik {

// One output of a run. A regular file, or a name that does not exist yet, is written to a new
// temporary file in the folder of the file it names (beside a symlink's target, so the symlink
// stays) and takes the name only when the whole run has succeeded; until then the name keeps what
// it held. Anything else (a device, a terminal, a pipe) is written directly, as there is nothing
// to replace. The temporary is locked while its run lasts, so a later run can tell one left by a
// killed run (removed and made anew) from one that a run in progress is writing (refused).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    static OutputFile open(const std::string& path, Error& error);

    bool isOpen() const { return file_.isOpen(); }
    // True while it writes to a temporary that takes the name only at the end, so that bytes
    // written to it early cost nothing if the run ends otherwise.
    bool writesAside() const { return state_ == State::Writing; }
    BinaryFile& file() { return file_; }
    const std::string& path() const { return path_; }

    // Puts what was written on the disk and closes it; the temporary stays locked until it is
    // renamed or removed.
    bool finish(Error& error);
    // True when the name as given, or the file the temporary will replace, is now that file.
    bool namesFile(dev_t device, ino_t inode) const;
    // Refuses a replacement when the file to be replaced is no longer a plain file.
    bool checkTarget(Error& error) const;
    // Renames the temporary over the name; the older content, if any, stays under the temporary's
    // name until settle() removes it or restore() puts it back.
    bool replace(Error& error);
    void restore();
    // Removes the older content and makes the renames last across a power loss.
    bool settle(Error& error);
    // Keeps what was written in the output's name with ".part" appended (replacing an older one).
    void keepAsPart();
    // Removes the temporary; the name stays as it was.
    void discard();

private:
    enum class State { Closed, Direct, Writing, Finished, Exchanged, Created, BackedUp, Replaced };
    void release();
    bool replaceWithoutExchange(Error& error);
    bool holdsOlder() const;

    BinaryFile file_;
    std::string path_;       // as given, for messages
    std::string targetName_; // the name in the folder that the temporary replaces
    std::string tempName_;
    std::string backupName_; // where there is no exchange: a second name of the older file
    int folderFd_ = -1;
    int lockFd_ = -1;
    int olderFd_ = -1; // the file replaced, locked while the temporary's name holds it
    dev_t olderDevice_ = 0;
    ino_t olderInode_ = 0;
    State state_ = State::Closed;
};

// The name of the temporary that a run writes for the output whose file is named name (no folder).
std::string temporaryNameFor(const std::string& name);

} // namespace trovik
