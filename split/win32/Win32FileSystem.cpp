// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSystem.h"

#include "NamedPlace.h"
#include "Win32File.h"
#include "Win32Output.h"

#include <windows.h>

namespace trovik {

namespace {

// A pipe is read once, from where it stands, as standard input is.
class Win32Package final : public PackageFile {
public:
    Win32Package(win32::Win32File file, bool stream) : file_(std::move(file)), stream_(stream) {}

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
        // A pipe has no status to compare, and a file on standard input is compared as any package
        // is; a console cannot give a package, and a device such as NUL or a serial port is no
        // file to search.
        DWORD mode = 0;
        switch (file_.type()) {
        case FILE_TYPE_PIPE:
            if (stream_) {
                status = FileStatus{};
                return true;
            }
            error = Error{Operation::Split, file_.path(), kErrorPackageIsPipe};
            return false;
        case FILE_TYPE_CHAR:
            error = Error{Operation::Split, file_.path(),
                          ::GetConsoleMode(file_.handle(), &mode) ? kErrorPackageIsTerminal : kErrorPackageIsDevice};
            return false;
        default:
            return file_.status(status, error);
        }
    }
    bool stillNamed() const override
    {
        if (stream_)
            return true;
        win32::NamedPlace named;
        FileStatus open;
        // Either failing, the name no longer leads to the open file: the run tells that the
        // package changed, after reading its status itself just before.
        Error gone;
        Error unread;
        return win32::locateName(file_.path(), named, gone) && file_.status(open, unread)
            && named.place.identity == open.identity;
    }

private:
    win32::Win32File file_;
    bool stream_;
};

// A console gives no package: it would wait for someone to type one.
bool isConsole(const win32::Win32File& file)
{
    DWORD mode = 0;
    return file.type() == FILE_TYPE_CHAR && ::GetConsoleMode(file.handle(), &mode) != 0;
}

class Win32FileSystem final : public FileSystem {
public:
    std::unique_ptr<PackageFile> openPackage(const std::string& path, Error& error) override
    {
        win32::Win32File file = win32::Win32File::openForReading(path, error);
        if (!file.isOpen())
            return nullptr;
        const bool pipe = file.type() == FILE_TYPE_PIPE;
        if (pipe)
            file.readAsStream();
        return std::make_unique<Win32Package>(std::move(file), pipe);
    }
    std::unique_ptr<PackageFile> openStandardInput(Error& error) override
    {
        win32::Win32File file = win32::Win32File::adoptStandard(STD_INPUT_HANDLE, kStandardStreamName, error);
        if (!file.isOpen())
            return nullptr;
        if (isConsole(file)) {
            error = Error{Operation::Split, file.path(), kErrorPackageIsTerminal};
            return nullptr;
        }
        return std::make_unique<Win32Package>(std::move(file), true);
    }
    std::unique_ptr<OutputTarget> openStandardOutput(Error& error) override
    {
        win32::Win32File file = win32::Win32File::adoptStandard(STD_OUTPUT_HANDLE, kStandardStreamName, error);
        if (!file.isOpen())
            return nullptr;
        return std::make_unique<win32::Win32Output>(win32::Win32Output::through(std::move(file)));
    }
    std::optional<FileIdentity> standardOutputIdentity() override
    {
        Error unread;
        win32::Win32File file = win32::Win32File::adoptStandard(STD_OUTPUT_HANDLE, kStandardStreamName, unread);
        FileStatus status;
        if (!file.isOpen() || file.type() != FILE_TYPE_DISK || !file.status(status, unread))
            return std::nullopt;
        return status.identity;
    }
    // The package is open without sharing deletion, so no output can remove or rename it (the
    // system refuses with a sharing violation); keep only tells why an output cannot go aside.
    std::unique_ptr<OutputTarget> openOutput(const std::string& path, const std::optional<FileIdentity>& keep,
                                             Error& error) override
    {
        win32::Win32Output output = win32::Win32Output::open(path, keep, error);
        if (!output.isOpen())
            return nullptr;
        return std::make_unique<win32::Win32Output>(std::move(output));
    }
    bool checkOutput(const std::string& path, const std::optional<FileIdentity>& keep, Error& error) override
    {
        return win32::Win32Output::check(path, keep, error);
    }
    bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice) override
    {
        return win32::Win32Output::putBackOlder(path, keep, notice);
    }
    bool resolve(const std::string& path, Place& place, Error& error) override
    {
        win32::NamedPlace named;
        if (!win32::locateName(path, named, error))
            return false;
        place = std::move(named.place);
        return true;
    }
};

} // namespace

FileSystem& systemFileSystem()
{
    // Built on the first call, which the language makes safe across threads, and shared by later
    // callers; the class has no data members.
    static Win32FileSystem fileSystem;
    return fileSystem;
}

} // namespace trovik
