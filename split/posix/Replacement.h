// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileIdentity.h"
#include "UniqueFd.h"

#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>

namespace trovik {

class TemporaryFile;

// True when info is the file that must never be removed or renamed (the package).
bool isKept(const std::optional<FileIdentity>& keep, const struct stat& info);

// What a run finds at an output's ".NAME.trovik-old" before it touches the output.
enum class LeftOlder {
    None,     // nothing there
    Stale,    // the name holds a file: an older copy that a run could not remove
    PutBack,  // the name was absent (a run was killed between its two renames): the file is back in it
    Busy,     // a run in progress holds it
    Kept,     // it is the file that must never be removed or renamed (the package)
    NotAFile, // no plain file
    Failed,   // could not be put back; number says why
};
// On a file system with neither exchange nor hard links the older file is renamed aside before
// the new one takes the name, so a run killed between the two leaves the name absent and the
// older file only under its hidden name. This puts such a file back under target in folder, never
// over a file that took the name meanwhile, and tells what it found.
LeftOlder putBackOlder(int folder, const std::string& target, const std::optional<FileIdentity>& keep, int& number);

// How an output's finished temporary takes the name in the folder it lies in, and how that is
// undone or made final. Until settle() the older content, if any, stays under a hidden name,
// locked so that it cannot pass for a left-over that another run may remove or take.
class Replacement {
public:
    // What the folder's file system allows, found out at the first replace and kept.
    enum class Way {
        Exchange,    // renameat2 RENAME_EXCHANGE: the older file ends under the temporary's name
        LinkAside,   // no exchange: a hard link keeps the older file under its hidden name
        RenameAside, // no hard links either (exFAT, vfat): the older file is renamed aside
    };
    // Where restore() left the new file: still at the name, back under the temporary's name, or
    // gone with the older file back at the name.
    enum class Undone { Nothing, ToTemporary, Entirely };

    Replacement() = default;
    Replacement(Replacement&&) noexcept = default;
    Replacement& operator=(Replacement&&) noexcept = default;

    // Opens folder; target is the name in it that the output replaces, path the output's name as
    // given (for messages) and keep as for OutputFile::open. Returns 0 or the system's code.
    int open(const std::string& folder, const std::string& target, const std::string& path,
             const std::optional<FileIdentity>& keep);

    bool isOpen() const { return folder_.isOpen(); }
    int folder() const { return folder_.get(); }
    const std::string& targetName() const { return target_; }
    const std::string& temporaryName() const { return temporary_; }
    std::string pathInFolder(const std::string& name) const;

    // Renames the temporary over the name.
    bool replace(Error& error);
    // Puts the older content back at the name, where it can still be found; made is the new file.
    Undone restore(const TemporaryFile& made);
    // Makes the renames last across a power loss.
    bool syncFolder(Error& error);
    // Removes the older content. Returns 0, or the system's code when it stays under the hidden
    // name that hiddenName() gives (a later run removes it).
    int settle();
    std::string hiddenName() const;
    // Moves the temporary to the first free ".part" name, never over a file, and puts that on the
    // disk. Returns the path it was kept at, or an empty string when no name would take it.
    std::string keepAsPart();
    // Hands over the hold on the file replaced, once settle() has removed its hidden name: the
    // system frees a file's blocks at its last close, which for a gigabyte takes tens of
    // milliseconds, so the caller chooses where that close happens.
    UniqueFd takeReplaced() { return std::move(olderLock_); }
    // Closes the folder and lets the older file go.
    void close();

private:
    bool replaceAside(Error& error);
    bool holdsOlder(const std::string& name) const;

    UniqueFd folder_;
    std::string folderPath_;
    std::string target_;    // the name in the folder that the temporary replaces
    std::string temporary_;
    std::string older_;     // where there is no exchange: the older file's name meanwhile
    std::string path_;
    std::optional<FileIdentity> keep_;
    std::optional<Way> way_;
    bool created_ = false;  // the name held nothing, so there is no older file to keep or put back
    UniqueFd olderLock_;    // the file replaced, locked while a hidden name holds it
    FileIdentity olderFile_;
};

} // namespace trovik
