// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"
#include "FileSystem.h"
#include "FileIdentity.h"
#include "Win32File.h"

#include <optional>
#include <string>

namespace trovik::win32 {

// A name the object removes when it goes, unless it was let go of first.
class PendingName {
public:
    PendingName() = default;
    explicit PendingName(std::wstring name) : name_(std::move(name)) {}
    ~PendingName();
    PendingName(PendingName&& other) noexcept : name_(std::exchange(other.name_, {})) {}
    PendingName& operator=(PendingName&& other) noexcept;
    PendingName(const PendingName&) = delete;
    PendingName& operator=(const PendingName&) = delete;

    const std::wstring& name() const { return name_; }
    std::wstring release() { return std::exchange(name_, {}); }
    void remove();

private:
    std::wstring name_;
};

// One output of a run. A file, or a name that does not exist yet, is written to a new hidden
// temporary beside it (".NAME.trovik-tmp", created exclusively and held without sharing write or
// delete) and takes the name only once it is complete and flushed; until then the name keeps
// what it held. A device (NUL, a named pipe) is written directly, as there is nothing to replace.
// While a run holds its temporary, a second run on the same output is refused; a temporary that
// no one holds was left by a run that was killed and is made anew.
class Win32Output final : public OutputTarget {
public:
    Win32Output() = default;
    Win32Output(Win32Output&&) noexcept = default;
    // Taking another output's place would have to close this one's file and remove its temporary
    // first, in that order, which a member-wise move cannot do; no caller needs it.
    Win32Output& operator=(Win32Output&&) = delete;

    // keep is the file that must never be taken for a left-over (the package).
    static Win32Output open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error);
    // Writes directly to a file already open (standard output), from where it stands.
    static Win32Output through(Win32File file);
    // What open() would refuse before it creates anything, with the same error; open() runs it first.
    static bool check(const std::string& path, const std::optional<FileIdentity>& keep, Error& error);

    bool isOpen() const { return file_.isOpen(); }
    // True while it writes to a temporary that takes the name only at the end.
    bool writesAside() const override { return state_ == State::Writing; }
    Win32File& file() { return file_; }
    const Win32File& file() const { return file_; }
    bool writeAll(const void* buffer, std::size_t length, Error& error) override
    {
        return file_.writeAll(buffer, length, error);
    }
    // True when both are open on one file (two new names that a file system takes for one).
    bool isSameFileAs(const OutputTarget& other) const override;
    // The temporary is held without sharing deletion, and the package without sharing writes:
    // nothing can have become of the name that a replace would have to refuse.
    bool checkTarget(Error&) const override { return true; }
    // ReplaceFileW and MoveFileExW with write-through have put the names on the disk already.
    bool syncFolder(Error&) override { return true; }
    // Nothing a run does on this system calls for a warning once it has succeeded.
    const Error& warning() const override { return noWarning_; }
    const std::string& path() const override { return path_; }

    // Flushes what was written to the disk and makes the temporary visible. It stays held until
    // replace() closes it and puts it in the name.
    bool finish(Error& error) override;
    // True when the name, once replaced, is the file with this identity.
    bool namesFile(const FileIdentity& identity) const override;
    // Puts the temporary in the name: ReplaceFileW, which keeps the older file under
    // ".NAME.trovik-old" beside it until settle() removes it or restore() puts it back, or
    // MoveFileExW with write-through where the name held nothing.
    bool replace(Error& error) override;
    // As OutputTarget::restore (FileSystem.h): back to Finished, the new file under its temporary
    // again, or Closed where the replaced file can come back only over it (no hard links).
    void restore() override;
    // Removes the older file kept by replace() and closes the output; a removal that fails is a
    // warning.
    Error settle() override;
    // As FileSystem::putBackOlder: ReplaceFileW moves the older file to the backup name before it
    // moves the new one in, so a run killed in between leaves the name absent.
    static bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice);
    // Keeps what was written in the output's name with ".part" appended, or ".part.1", ".part.2"
    // and so on when that name is taken: it never replaces a file. Returns the path it was kept
    // at, or an empty string when nothing was kept.
    std::string keepAsPart() override;
    // Removes the temporary; the name stays as it was.
    void discard() override;

private:
    enum class State { Closed, Direct, Writing, Finished, BackedUp, Created };

    // Declared before the file, so that the file is closed before the temporary is removed.
    PendingName temporary_;
    Win32File file_;
    std::string path_;     // as given, for messages
    std::wstring target_;  // the system's form of the name that the temporary replaces
    std::wstring folder_;  // the folder of that name (its final separator included) and the name in it
    std::wstring name_;
    std::wstring temporaryName_; // the temporary's name, for restore() once replace() has used it
    std::wstring backup_;  // where replace() keeps the older file
    State state_ = State::Closed;
    Error noWarning_;
};

} // namespace trovik::win32
