// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include "BinaryFile.h"
#include "NamedPlace.h"
#include "OutputFile.h"

#include <cerrno>

#include <sys/stat.h>

namespace trovik {

namespace {

class PosixOutput final : public OutputTarget {
public:
    explicit PosixOutput(OutputFile output) : output_(std::move(output)) {}

    BinaryFile& file() { return output_.file(); }

    const std::string& path() const override { return output_.path(); }
    bool writesAside() const override { return output_.writesAside(); }
    bool writeAll(const void* buffer, std::size_t length, Error& error) override
    {
        return output_.file().writeAll(buffer, length, error);
    }
    bool isSameFileAs(const OutputTarget& other) const override
    {
        const auto* posix = dynamic_cast<const PosixOutput*>(&other);
        return posix != nullptr && output_.file().isSameFileAs(posix->output_.file());
    }
    std::int64_t pendingWriteBack() const override
    {
        return output_.isOpen() ? output_.file().pendingWriteBack() : 0;
    }
    bool waitForWriteBack(std::int64_t slice, Error& error) override
    {
        return output_.file().waitForWriteBack(slice, error);
    }
    bool finish(Error& error) override { return output_.finish(error); }
    bool namesFile(const FileIdentity& file) const override { return output_.namesFile(file); }
    bool checkTarget(Error& error) const override { return output_.checkTarget(error); }
    bool replace(Error& error) override { return output_.replace(error); }
    void restore() override { output_.restore(); }
    bool syncFolder(Error& error) override { return output_.syncFolder(error); }
    void settle() override { output_.settle(); }
    std::string keepAsPart() override { return output_.keepAsPart(); }
    void discard() override { output_.discard(); }
    const Error& warning() const override { return output_.warning(); }

private:
    OutputFile output_;
};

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
        if (auto* posix = dynamic_cast<PosixOutput*>(&output))
            return file_.copyTo(posix->file(), length, error);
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
        return std::make_unique<PosixOutput>(std::move(output));
    }
    bool checkOutput(const std::string& path, const std::optional<FileIdentity>& keep, Error& error) override
    {
        return OutputFile::check(path, keep, error);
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
