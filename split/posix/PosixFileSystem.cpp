// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include "BinaryFile.h"
#include "NamedPlace.h"
#include "OutputFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

// A package that cannot seek (a pipe, a socket) is read once, from where it stands.
class PosixPackage final : public PackageFile {
public:
    PosixPackage(BinaryFile file, bool stream, bool named) : file_(std::move(file)), stream_(stream), named_(named) {}

    const std::string& path() const override { return file_.path(); }
    bool setPosition(std::int64_t offset, Error& error) override { return file_.setPosition(offset, error); }
    std::int64_t read(void* buffer, std::size_t length, Error& error) override
    {
        return file_.read(buffer, length, error);
    }
    std::int64_t length(Error& error) override { return file_.length(error); }
    bool isStream() const override { return stream_; }
    bool status(FileStatus& status, Error& error) override
    {
        struct stat info {};
        if (::fstat(file_.descriptor(), &info) != 0) {
            error = Error{Operation::Read, file_.path(), errno};
            return false;
        }
        // A device such as /dev/zero would be searched without end, /dev/null found empty; a
        // terminal is refused where it is opened.
        if (S_ISCHR(info.st_mode) && ::isatty(file_.descriptor()) == 0) {
            error = Error{Operation::Split, file_.path(), kErrorPackageIsDevice};
            return false;
        }
        // A pipe's times move with every write into it; a file given on standard input is compared
        // as any package is.
        if (stream_ && !S_ISREG(info.st_mode)) {
            status = FileStatus{};
            status.identity = trovik::identityOf(info);
            return true;
        }
        status = FileStatus{-1, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec,
                            trovik::identityOf(info)};
        status.length = stream_ ? static_cast<std::int64_t>(info.st_size) : file_.length(error);
        return status.length >= 0;
    }
    bool stillNamed() const override
    {
        if (!named_)
            return true;
        NamedPlace named;
        // A name that leads nowhere no longer names the file: the run tells that the package changed.
        Error gone;
        struct stat open {};
        return locateName(file_.path(), named, gone) && ::fstat(file_.descriptor(), &open) == 0
            && named.place.identity == trovik::identityOf(open);
    }
    // Within the kernel where it can, through a buffer otherwise.
    std::int64_t copyTo(OutputTarget& output, std::size_t length, Error& error) override
    {
        if (auto* file = dynamic_cast<OutputFile*>(&output))
            return file_.copyTo(file->file(), length, error);
        return PackageFile::copyTo(output, length, error);
    }

private:
    BinaryFile file_;
    bool stream_;
    bool named_;
};

// A pipe holds 64 KiB unless asked for more; with a mebibyte (what an unprivileged process may ask
// for) the program that fills it and this one wait on each other far less often.
void widenPipe(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISFIFO(info.st_mode))
        ::fcntl(descriptor, F_SETPIPE_SZ, 1 << 20);
}

// Takes an open package: one that cannot seek is read once, and a terminal is refused.
std::unique_ptr<PackageFile> package(BinaryFile file, bool named, Error& error)
{
    if (::lseek(file.descriptor(), 0, SEEK_CUR) >= 0)
        return std::make_unique<PosixPackage>(std::move(file), false, named);
    if (errno != ESPIPE) {
        error = Error{Operation::SetPosition, file.path(), errno};
        return nullptr;
    }
    if (::isatty(file.descriptor()) == 1) {
        error = Error{Operation::Split, file.path(), kErrorPackageIsTerminal};
        return nullptr;
    }
    widenPipe(file.descriptor());
    return std::make_unique<PosixPackage>(std::move(file), true, named);
}

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<PackageFile> openPackage(const std::string& path, Error& error) override
    {
        BinaryFile file = BinaryFile::openForReading(path, error);
        if (!file.isOpen())
            return nullptr;
        return package(std::move(file), true, error);
    }
    std::unique_ptr<PackageFile> openStandardInput(Error& error) override
    {
        BinaryFile file = BinaryFile::adoptForReading(STDIN_FILENO, kStandardStreamName, error);
        if (!file.isOpen())
            return nullptr;
        // Read once from where it stands also when it is a file: whoever gave it may have read
        // part of it already ("(read header; trovik-split -) < file").
        const bool terminal = ::isatty(file.descriptor()) == 1;
        if (terminal) {
            error = Error{Operation::Split, file.path(), kErrorPackageIsTerminal};
            return nullptr;
        }
        widenPipe(file.descriptor());
        return std::make_unique<PosixPackage>(std::move(file), true, false);
    }
    std::unique_ptr<OutputTarget> openStandardOutput(Error& error) override
    {
        OutputFile output = OutputFile::throughDescriptor(STDOUT_FILENO, kStandardStreamName, error);
        if (!output.isOpen())
            return nullptr;
        return std::make_unique<OutputFile>(std::move(output));
    }
    std::optional<FileIdentity> standardOutputIdentity() override
    {
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) != 0)
            return std::nullopt;
        return trovik::identityOf(info);
    }
    std::unique_ptr<OutputTarget> openOutput(const std::string& path, const std::optional<FileIdentity>& keep,
                                             Error& error) override
    {
        OutputFile output = OutputFile::open(path, keep, error);
        if (!output.isOpen())
            return nullptr;
        return std::make_unique<OutputFile>(std::move(output));
    }
    bool checkOutput(const std::string& path, const std::optional<FileIdentity>& keep, Error& error) override
    {
        return OutputFile::check(path, keep, error);
    }
    bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice) override
    {
        return OutputFile::putBackOlder(path, keep, notice);
    }
    bool resolve(const std::string& path, Place& place, Error& error) override
    {
        NamedPlace named;
        if (!locateName(path, named, error))
            return false;
        place = std::move(named.place);
        return true;
    }
};

} // namespace

FileSystem& systemFileSystem()
{
    // Made on the first call and kept until the program exits, so the reference stays valid
    // between calls.
    static PosixFileSystem fileSystem;
    return fileSystem;
}

} // namespace trovik
