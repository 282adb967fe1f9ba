// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"

#include "RunNames.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

Error failure(int number, Operation operation, const std::string& path)
{
    return Error{operation, path, number};
}

} // namespace

OutputFile::~OutputFile()
{
    // An output moved from holds no folder and has nothing to remove.
    if (replacement_.isOpen())
        discard();
}

namespace {

// How open() goes about an output once nothing refuses it.
enum class Way { Descriptor, Direct, Aside };

std::string inFolder(const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Everything open() refuses before it creates anything; check() is this alone.
bool inspect(const std::string& path, const std::optional<FileIdentity>& keep, NamedPlace& target, Way& way,
             Error& error)
{
    if (!locateName(path, target, error))
        return false;
    const Place& place = target.place;
    if (target.descriptor >= 0) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        const int number = flags < 0 ? errno : (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
        if (number != 0) {
            error = failure(number, Operation::Open, path);
            return false;
        }
        way = Way::Descriptor;
        return true;
    }
    if (place.kind == PlaceKind::Folder) {
        error = failure(EISDIR, Operation::Open, path);
        return false;
    }
    // A new name that ends in a slash could only be made as a folder, and a file is no folder:
    // what cp says, where the kernel's "Is a directory" would speak of a folder that is not there.
    if (place.kind == PlaceKind::Missing && path.back() == '/') {
        error = failure(ENOTDIR, Operation::Open, path);
        return false;
    }
    if (place.kind == PlaceKind::Other) {
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            error = failure(errno, Operation::Open, path);
            return false;
        }
        way = Way::Direct;
        return true;
    }
    // Writing aside must not let a run replace a file that it could not have written to.
    const std::string named = inFolder(place.folder, place.name);
    if (place.kind == PlaceKind::RegularFile && ::faccessat(AT_FDCWD, named.c_str(), W_OK, AT_EACCESS) != 0) {
        error = failure(errno, Operation::Open, path);
        return false;
    }
    if (::faccessat(AT_FDCWD, place.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        error = failure(errno, Operation::CreateTemporary, path);
        return false;
    }
    for (const std::string& hidden : {temporaryName(place.name), olderName(place.name)}) {
        struct stat info {};
        const std::string at = inFolder(place.folder, hidden);
        if (::lstat(at.c_str(), &info) != 0)
            continue;
        if (isKept(keep, info)) {
            error = packageAtHiddenName(path, at);
            return false;
        }
        // Only a plain file left by a killed run is taken away there; a dry run sees this as well.
        if (hidden == temporaryName(place.name) && !S_ISREG(info.st_mode)) {
            error = failure(EEXIST, Operation::CreateTemporary, path);
            return false;
        }
    }
    way = Way::Aside;
    return true;
}

} // namespace

bool OutputFile::check(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    NamedPlace target;
    Way way = Way::Direct;
    return inspect(path, keep, target, way, error);
}

OutputFile OutputFile::throughDescriptor(int descriptor, const std::string& path, Error& error)
{
    // Written through the descriptor from where it stands: a shell's ">>" appends, and nothing is
    // cut or renamed.
    const int flags = ::fcntl(descriptor, F_GETFL);
    const int number = flags < 0 ? errno : (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
    UniqueFd fd(number == 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1);
    if (!fd.isOpen()) {
        error = failure(number != 0 ? number : errno, Operation::Open, path);
        return {};
    }
    OutputFile output;
    output.path_ = path;
    output.file_ = BinaryFile::adoptForWriting(std::move(fd), path);
    output.state_ = State::Direct;
    return output;
}

OutputFile OutputFile::open(const std::string& path, const std::optional<FileIdentity>& keep, Error& error)
{
    OutputFile output;
    output.path_ = path;
    NamedPlace target;
    Way way = Way::Direct;
    if (!inspect(path, keep, target, way, error))
        return {};
    if (way == Way::Descriptor)
        return throughDescriptor(target.descriptor, path, error);
    // Anything that is not a plain file, or a name not there yet, has nothing to replace.
    if (way == Way::Direct) {
        output.file_ = BinaryFile::openForWriting(path, error);
        if (!output.file_.isOpen())
            return {};
        output.state_ = State::Direct;
        return output;
    }

    // The folder is opened to make the temporary in it.
    if (const int number = output.replacement_.open(target.place.folder, target.place.name, path, keep); number != 0) {
        error = failure(number, Operation::CreateTemporary, path);
        return {};
    }
    const bool exists = target.place.kind == PlaceKind::RegularFile;
    const Replacement& replacement = output.replacement_;
    int number = 0;
    UniqueFd writer;
    output.temporary_ = TemporaryFile::create(replacement.folder(), replacement.temporaryName(),
                                              exists ? &target.info : nullptr, keep, writer, number);
    if (!writer.isOpen()) {
        error = number == kErrorOutputBusy || number == kErrorOutputHeld
            ? failure(number, Operation::Write, path)
            : number == kErrorOutputClash
            ? packageAtHiddenName(path, replacement.pathInFolder(replacement.temporaryName()))
            : failure(number, Operation::CreateTemporary, path);
        return {};
    }
    output.file_ = BinaryFile::adoptForWriting(std::move(writer), path);
    output.state_ = State::Writing;
    if (output.temporary_.ownershipLost())
        output.warning_ = failure(kErrorOwnershipLost, Operation::Replaced, path);
    return output;
}

bool OutputFile::finish(Error& error)
{
    if (state_ == State::Writing) {
        // Until now the temporary was the caller's alone (0600): no one else reads the new bytes early.
        if (const int number = temporary_.applyMode(); number != 0) {
            error = failure(number, Operation::Write, path_);
            return false;
        }
        if (!file_.sync(error))
            return false;
    }
    if (!file_.close(error))
        return false;
    if (state_ == State::Writing)
        state_ = State::Finished;
    return true;
}

bool OutputFile::isSameFileAs(const OutputTarget& other) const
{
    const auto* output = dynamic_cast<const OutputFile*>(&other);
    return output != nullptr && file_.isSameFileAs(output->file_);
}

bool OutputFile::namesFile(const FileIdentity& file) const
{
    if (state_ != State::Finished)
        return false;
    struct stat info {};
    NamedPlace named;
    Error failed;
    return (locateName(path_, named, failed) && named.place.identity == file)
        || (::fstatat(replacement_.folder(), replacement_.targetName().c_str(), &info, 0) == 0
            && identityOf(info) == file);
}

bool OutputFile::checkTarget(Error& error) const
{
    if (state_ != State::Finished)
        return true;
    struct stat info {};
    if (::fstatat(replacement_.folder(), replacement_.targetName().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || S_ISREG(info.st_mode))
        return true;
    error = failure(kErrorOutputChanged, Operation::Replace, path_);
    return false;
}

bool OutputFile::replace(Error& error)
{
    if (state_ != State::Finished)
        return true;
    if (!replacement_.replace(error))
        return false;
    state_ = State::Replaced;
    return true;
}

void OutputFile::restore()
{
    if (state_ != State::Replaced)
        return;
    switch (replacement_.restore(temporary_)) {
    case Replacement::Undone::Nothing:
        break;
    case Replacement::Undone::ToTemporary:
        state_ = State::Finished;
        break;
    case Replacement::Undone::Entirely:
        release();
        break;
    }
}

bool OutputFile::syncFolder(Error& error)
{
    return state_ != State::Replaced || replacement_.syncFolder(error);
}

Error OutputFile::settle()
{
    if (state_ != State::Replaced)
        return {};
    Error notRemoved;
    if (const int number = replacement_.settle(); number != 0) {
        notRemoved = failure(number, Operation::RemoveOlder, path_);
        notRemoved.hiddenName = replacement_.hiddenName();
    }
    replaced_ = replacement_.takeReplaced();
    release();
    return notRemoved;
}

bool OutputFile::putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice)
{
    NamedPlace target;
    Error unreachable; // the run that follows tells why
    if (!locateName(path, target, unreachable) || target.descriptor >= 0 || target.place.kind != PlaceKind::Missing
        || target.place.name == ".")
        return false;
    const UniqueFd folder(::open(target.place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int number = 0;
    if (!folder.isOpen() || trovik::putBackOlder(folder.get(), target.place.name, keep, number) != LeftOlder::PutBack)
        return false;
    notice = failure(kErrorOlderPutBack, Operation::PutBack, path);
    notice.hiddenName = inFolder(target.place.folder, olderName(target.place.name));
    return true;
}

std::string OutputFile::keepAsPart()
{
    if (state_ != State::Writing && state_ != State::Finished) {
        release();
        return {};
    }
    // What a stopped run wrote is kept as far as it got; the stop is what the run tells.
    Error partFailure;
    file_.close(partFailure);
    std::string kept = replacement_.keepAsPart();
    if (kept.empty())
        discard();
    else
        release();
    return kept;
}

void OutputFile::discard()
{
    if (state_ == State::Writing || state_ == State::Finished)
        temporary_.remove(replacement_.folder());
    release();
}

void OutputFile::release()
{
    // Closed by finish() already, or given up with the run: its failure is the one told.
    Error runFailure;
    file_.close(runFailure);
    temporary_.release();
    replacement_.close();
    state_ = State::Closed;
}

} // namespace trovik
