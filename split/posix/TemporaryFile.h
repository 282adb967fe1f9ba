// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileIdentity.h"
#include "UniqueFd.h"

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace trovik {

// The hidden file beside an output that the run writes and that takes the output's name at the
// end. It is made anew and exclusively, and locked for as long as this object holds it, so that a
// later run can tell one left by a killed run (removed and made anew) from one that a run in
// progress is writing (refused). The folder it lies in belongs to the caller, which passes it in.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(TemporaryFile&&) noexcept = default;
    TemporaryFile& operator=(TemporaryFile&&) noexcept = default;

    // Makes name in folder and hands the descriptor to write it through to writer. replaced is
    // the file it will replace, if any: the new one starts as the caller's alone (0600) and takes
    // that file's owner, group and mode where the caller may give them. On failure number is the
    // system's code, kErrorOutputBusy when a run in progress holds the name, kErrorOutputHeld when
    // this process holds it under another spelling, and kErrorOutputClash when it holds keep.
    static TemporaryFile create(int folder, const std::string& name, const struct stat* replaced,
                                const std::optional<FileIdentity>& keep, UniqueFd& writer, int& number);

    bool isHeld() const { return lock_.isOpen(); }
    const std::string& name() const { return name_; }
    // Set by create() when the replaced file could keep neither its owner nor its group, and
    // someone who could read it may not read the new one.
    bool ownershipLost() const { return ownershipLost_; }
    // Gives the file the mode it takes once its bytes are written: a write by someone else than
    // root clears the set-ID bits that the kernel finds on it. Returns 0 or the system's code.
    int applyMode() const;
    // True when name in folder holds this file.
    bool isAt(int folder, const std::string& name) const;
    // Removes it from folder, quietly.
    void remove(int folder) const;
    // Lets it go, lock and all, leaving whatever name holds it.
    void release();

private:
    int keepOwnershipOf(const struct stat& replaced);

    // A temporary of this process's, counted while the object holds it, so that no output of the
    // same run takes it for a left-over under another spelling of its name.
    class HeldName {
    public:
        HeldName() = default;
        HeldName(FileIdentity folder, std::string name);
        ~HeldName();
        HeldName(HeldName&& other) noexcept;
        HeldName& operator=(HeldName&& other) noexcept;

    private:
        void forget() noexcept;
        bool held_ = false;
        FileIdentity folder_;
        std::string name_;
    };

    std::string name_;
    UniqueFd lock_; // a second descriptor on the file, so that its lock outlasts the close of the written one
    std::optional<mode_t> finalMode_;
    bool ownershipLost_ = false;
    HeldName held_;
};

} // namespace trovik
