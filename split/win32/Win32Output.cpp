// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Output.h"

#include "NamedPlace.h"
#include "RunNames.h"
#include "Text.h"
#include "WideName.h"

#include <utility>

#include <windows.h>

namespace trovik::win32 {

namespace {

constexpr DWORD kErrorIsFolder = 336; // ERROR_DIRECTORY_NOT_SUPPORTED

Error failure(DWORD code, Operation operation, const std::string& path)
{
    return Error{operation, path, static_cast<int>(code)};
}

Error busy(const std::string& path)
{
    return Error{Operation::Write, path, kErrorOutputBusy};
}

std::u16string units(std::wstring_view text)
{
    return std::u16string(text.begin(), text.end());
}

std::wstring wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// The name as the file system compares it, so that runs on "UPDATE.XBI" and "update.xbi" meet at
// one temporary also where a long name is cut and marked with a hash.
std::u16string comparedForm(const std::wstring& name)
{
    return units(comparedName(name));
}

bool exists(const std::wstring& name)
{
    return ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The path as given, with its last name (the output's) replaced by the name beside it. Where the
// system read the path as another name (it drops a trailing dot or space), the folder as the
// system names it.
std::string pathBeside(const std::string& path, const std::string& name, const std::string& beside,
                       const std::wstring& folder)
{
    if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
        return path.substr(0, path.size() - name.size()) + beside;
    return toUtf8(folder) + beside;
}

// Creating a file gives it the archive attribute alone; the temporary had the hidden one as well.
bool makeVisible(HANDLE handle)
{
    FILE_BASIC_INFO info{}; // times of 0 stay as they are
    info.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) != 0;
}

} // namespace

PendingName::~PendingName()
{
    remove();
}

PendingName& PendingName::operator=(PendingName&& other) noexcept
{
    if (this != &other) {
        remove();
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

void PendingName::remove()
{
    if (!name_.empty())
        ::DeleteFileW(std::exchange(name_, {}).c_str());
}

namespace {

// The package under a hidden name of the output (its temporary, the older file's): open() would
// take it there for a left-over of a killed run.
bool packageAside(const std::string& path, const std::optional<FileIdentity>& keep, const NamedPlace& target,
                  Error& error)
{
    if (!keep)
        return false;
    const std::u16string compared = comparedForm(target.name);
    for (const std::u16string& hidden :
         {temporaryName(units(target.name), compared), olderName(units(target.name), compared)}) {
        FileIdentity identity;
        if (identityOfName(longForm(target.folder + wide(hidden)), identity) == 0 && identity == *keep) {
            error = packageAtHiddenName(path, pathBeside(path, toUtf8(target.name), utf8Of(hidden), target.folder));
            return true;
        }
    }
    return false;
}

// Everything open() refuses before it creates anything; check() is this alone. direct is set for
// a device, which is written as it is.
bool inspect(const std::string& path, const std::optional<FileIdentity>& keep, NamedPlace& target, bool& direct,
             Error& error)
{
    if (!locateName(path, target, error))
        return false;
    direct = target.place.kind == PlaceKind::Other;
    if (target.place.kind == PlaceKind::Folder) {
        error = failure(kErrorIsFolder, Operation::Open, path);
        return false;
    }
    if (direct)
        return true;
    if (target.place.kind == PlaceKind::RegularFile) {
        if ((target.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            // Said at once, as the system says it: Wine, run as root, would open it for writing.
            error = failure(ERROR_ACCESS_DENIED, Operation::Open, path);
            return false;
        }
        // Writing aside must not let a run replace a file that it could not have written to
        // (no permission, or open in a program that lets no one write it).
        Win32File probe = Win32File::openExistingForWriting(target.full, path, error);
        if (!probe.isOpen() || !probe.close(error))
            return false;
    }
    return !packageAside(path, keep, target, error);
}

} // namespace

bool Win32Output::check(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    NamedPlace target;
    bool direct = false;
    return inspect(path, keep, target, direct, error);
}

Win32Output Win32Output::through(Win32File file)
{
    Win32Output output;
    output.path_ = file.path();
    output.file_ = std::move(file);
    output.state_ = State::Direct;
    return output;
}

Win32Output Win32Output::open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    Win32Output output;
    output.path_ = path;
    NamedPlace target;
    bool direct = false;
    if (!inspect(path, keep, target, direct, error))
        return {};
    if (direct) {
        output.file_ = Win32File::openExistingForWriting(target.full, path, error);
        if (!output.file_.isOpen())
            return {};
        output.state_ = State::Direct;
        return output;
    }

    output.target_ = target.full;
    output.folder_ = target.folder;
    output.name_ = target.name;
    const std::u16string compared = comparedForm(target.name);
    const std::wstring temporary = longForm(target.folder + wide(temporaryName(units(target.name), compared)));
    output.backup_ = longForm(target.folder + wide(olderName(units(target.name), compared)));
    for (int attempt = 0; attempt < 3; ++attempt) {
        Error created;
        output.file_ = Win32File::createNew(temporary, path, true, created);
        if (output.file_.isOpen()) {
            output.temporary_ = PendingName(temporary);
            output.temporaryName_ = temporary;
            output.state_ = State::Writing;
            return output;
        }
        if (created.number != ERROR_FILE_EXISTS) {
            error = created;
            error.operation = Operation::CreateTemporary;
            return {};
        }
        // One that a run holds cannot be removed: that run is writing the same output now.
        // One that no one holds was left by a run that was killed.
        if (!::DeleteFileW(temporary.c_str())) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_FILE_NOT_FOUND)
                continue;
            error = code == ERROR_SHARING_VIOLATION ? busy(path) : failure(code, Operation::CreateTemporary, path);
            return {};
        }
    }
    error = busy(path);
    return {};
}

bool Win32Output::finish(Error& error)
{
    if (state_ == State::Direct)
        return file_.close(error);
    if (state_ != State::Writing)
        return true;
    if (!file_.sync(error))
        return false;
    if (!makeVisible(file_.handle())) {
        error = failure(::GetLastError(), Operation::Write, path_);
        return false;
    }
    state_ = State::Finished;
    return true;
}

bool Win32Output::isSameFileAs(const OutputTarget& other) const
{
    const auto* output = dynamic_cast<const Win32Output*>(&other);
    return output != nullptr && file_.isSameFileAs(output->file_);
}

bool Win32Output::namesFile(const FileIdentity& identity) const
{
    if (state_ != State::Finished)
        return false;
    NamedPlace named;
    Error gone; // a name that leads nowhere names no file
    return locateName(path_, named, gone) && named.place.identity == identity;
}

bool Win32Output::replace(Error& error)
{
    if (state_ != State::Finished)
        return true;
    // Held until now, so that no other run could take it for a left-over; the system renames
    // only a file that no one holds without sharing its deletion.
    if (!file_.close(error))
        return false;
    const std::wstring& temporary = temporary_.name();
    DWORD code = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (exists(target_)) {
            ::DeleteFileW(backup_.c_str()); // left by a run that was killed between its replace and its end
            if (::ReplaceFileW(target_.c_str(), temporary.c_str(), backup_.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                               nullptr, nullptr)) {
                temporary_.release();
                state_ = State::BackedUp;
                return true;
            }
            code = ::GetLastError();
            // The older file went to the backup name but the new one could not follow it.
            if (code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
                ::MoveFileExW(backup_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
            if (code == ERROR_FILE_NOT_FOUND && !exists(target_))
                continue; // removed meanwhile: the name is free
            break;
        }
        // Without REPLACE_EXISTING: a file that appeared meanwhile is replaced the other way.
        if (::MoveFileExW(temporary.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH)) {
            temporary_.release();
            state_ = State::Created;
            return true;
        }
        code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
            break;
    }
    error = failure(code, Operation::Replace, path_);
    return false;
}

void Win32Output::restore()
{
    if (state_ == State::Created) {
        // Without REPLACE_EXISTING: a temporary that another run has made since keeps what it
        // holds, and the name is only freed.
        if (::MoveFileExW(target_.c_str(), temporaryName_.c_str(), MOVEFILE_WRITE_THROUGH)) {
            temporary_ = PendingName(temporaryName_);
            state_ = State::Finished;
        } else if (::DeleteFileW(target_.c_str())) {
            state_ = State::Closed;
        }
    } else if (state_ == State::BackedUp) {
        // A second link keeps the new file under the temporary's name while the older one takes
        // the name back in one move, so that the name holds a file throughout.
        const bool kept = ::CreateHardLinkW(temporaryName_.c_str(), target_.c_str(), nullptr) != 0;
        if (::MoveFileExW(backup_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            if (kept)
                temporary_ = PendingName(temporaryName_);
            state_ = kept ? State::Finished : State::Closed;
        } else if (kept) {
            ::DeleteFileW(temporaryName_.c_str());
        }
    }
}

Error Win32Output::settle()
{
    // The new file is in place whatever the removal meets; an older file that stays is told, and
    // the next replace of this output removes it.
    Error notRemoved;
    if (state_ == State::BackedUp && !::DeleteFileW(backup_.c_str())) {
        notRemoved = failure(::GetLastError(), Operation::RemoveOlder, path_);
        notRemoved.hiddenName = pathBeside(path_, toUtf8(name_), utf8Of(olderName(units(name_), comparedForm(name_))),
                                           folder_);
    }
    if (state_ == State::BackedUp || state_ == State::Created)
        state_ = State::Closed;
    return notRemoved;
}

bool Win32Output::putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice)
{
    NamedPlace target;
    Error unreachable; // the run that follows tells why
    if (!locateName(path, target, unreachable) || target.place.kind != PlaceKind::Missing || target.name.empty())
        return false;
    const std::u16string older = olderName(units(target.name), comparedForm(target.name));
    const std::wstring backup = longForm(target.folder + wide(older));
    const DWORD attributes = ::GetFileAttributesW(backup.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    const std::string hidden = pathBeside(path, toUtf8(target.name), utf8Of(older), target.folder);
    NamedPlace left;
    if (keep && (!locateName(hidden, left, unreachable) || left.place.identity == *keep))
        return false;
    // Without REPLACE_EXISTING: a file that took the name meanwhile keeps it. One that a run
    // holds open cannot be moved.
    if (!::MoveFileExW(backup.c_str(), target.full.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    notice = failure(static_cast<DWORD>(kErrorOlderPutBack), Operation::PutBack, path);
    notice.hiddenName = hidden;
    return true;
}

std::string Win32Output::keepAsPart()
{
    if (state_ != State::Writing && state_ != State::Finished)
        return {};
    // What a stopped run wrote is kept as far as it got; the stop is what the run tells.
    Error partFailure;
    file_.close(partFailure);
    const std::wstring& temporary = temporary_.name();
    ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    const std::wstring& folder = folder_;
    const std::wstring& name = name_;
    const std::u16string compared = comparedForm(name);
    // Without REPLACE_EXISTING: a name that is taken keeps what it holds, and the next is tried.
    for (int number = 0; number < kPartNames; ++number) {
        const std::u16string part = partName(units(name), number, compared);
        if (::MoveFileExW(temporary.c_str(), longForm(folder + wide(part)).c_str(), MOVEFILE_WRITE_THROUGH)) {
            temporary_.release();
            state_ = State::Closed;
            return pathBeside(path_, toUtf8(name), utf8Of(part), folder);
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
            break;
    }
    discard();
    return {};
}

void Win32Output::discard()
{
    if (state_ != State::Writing && state_ != State::Finished)
        return;
    // The output is given up with its run, whose own failure (or stop) is the one told.
    Error runFailure;
    file_.close(runFailure);
    temporary_.remove();
    state_ = State::Closed;
}

} // namespace trovik::win32
