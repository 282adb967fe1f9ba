// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include "BinaryFile.h"
#include "NamedPlace.h"
#include "OutputFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace trovik {

namespace {

class PosixPackage final : public PackageFile {
public:
    explicit PosixPackage(BinaryFile file) : file_(std::move(file)) {}

    const std::string& path() const override { return file_.path(); }
    bool setPosition(std::int64_t offset, Error& error) override { return file_.setPosition(offset, error); }
    std::int64_t read(void* buffer, std::size_t length, Error& error) override
    {
        return file_.read(buffer, length, error);
    }
    std::int64_t length(Error& error) override { return file_.length(error); }
    bool status(FileStatus& status, Error& error) override
    {
        struct stat info {};
        if (::fstat(file_.descriptor(), &info) != 0) {
            error = Error{Operation::Read, file_.path(), errno};
            return false;
        }
        // A device such as /dev/zero would be searched without end, /dev/null found empty; a
        // terminal, like a pipe, is told by the length it cannot give.
        if (S_ISCHR(info.st_mode) && ::isatty(file_.descriptor()) == 0) {
            error = Error{Operation::Split, file_.path(), kErrorPackageIsDevice};
            return false;
        }
        status = FileStatus{-1, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec,
                            trovik::identityOf(info)};
        status.length = file_.length(error);
        return status.length >= 0;
    }
    bool stillNamed() const override
    {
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
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<PackageFile> openPackage(const std::string& path, Error& error) override
    {
        BinaryFile file = BinaryFile::openForReading(path, error);
        if (!file.isOpen())
            return nullptr;
        return std::make_unique<PosixPackage>(std::move(file));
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
    static PosixFileSystem fileSystem;
    return fileSystem;
}

} // namespace trovik
