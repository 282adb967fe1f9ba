// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"
#include "NamedPlace.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "Win32File.h"

#include <gtest/gtest.h>

#include <string>

#include <windows.h>

namespace trovik::test {
namespace {

using win32::Win32File;

// Where the resolver says path leads.
bool identityOf(const std::string& path, FileIdentity& identity, Error& failure)
{
    win32::NamedPlace named;
    if (!win32::locateName(path, named, failure))
        return false;
    identity = named.place.identity;
    return true;
}

// Checks Win32File against files that the tests make and inspect through direct system calls, so a
// mistake in the class cannot hide itself. The tests cover reading by offset and in sequence, what
// others may do to a file while it is open, identity across spellings and hard links, status, long
// names and refused creation. Failures arrive in an Error object, which expectFileError compares
// field by field.
const std::string kUnicodeName = "P\xc3\xa4" "ckchen \xe2\x98\x83.exe";

// The error a failing operation reports: the system's code, the operation and the file as given;
// in words the operation, and the system's sentence without its line end and final full stop, as
// the window shows them.
void expectFileError(const Error& error, unsigned long code, const std::string& action, const std::string& path)
{
    const std::string reason = systemText(error.number);
    EXPECT_EQ(error.number, static_cast<int>(code)) << reason;
    EXPECT_EQ(error.path, path);
    EXPECT_EQ(operationText(error.operation), action);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
    EXPECT_EQ(rules::errorMessage(error), "Error: " + action + " \"" + path + "\": " + reason);
}

// Returns the bare handle, INVALID_HANDLE_VALUE on failure, so tests can try an exact mix of
// access and sharing. The caller closes it before the TempFolder goes, or the file could not be
// deleted.
HANDLE openDirectly(const std::string& path, DWORD access, DWORD sharing)
{
    return ::CreateFileW(systemForm(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

TEST(Win32File, ReadsAUnicodeNameAtAnyOffset)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    const std::string content = bytesOf(20000);
    writeFile(path, content);

    Error error;
    Win32File package = Win32File::openForReading(path, error);
    ASSERT_TRUE(package.isOpen()) << rules::errorMessage(error);
    EXPECT_EQ(package.path(), path);
    EXPECT_EQ(package.length(error), 20000);

    const struct {
        std::int64_t offset;
        std::size_t ask;
        std::size_t got;
    } cases[] = {
        {0, 8192, 8192}, {8161, 8192, 8192}, {19990, 8192, 10}, {0, 30000, 20000}, {20000, 10, 0}, {1 << 20, 10, 0},
    };
    std::string buffer(30000, '\0');
    for (const auto& c : cases) {
        ASSERT_EQ(package.readAt(c.offset, buffer.data(), c.ask, error), static_cast<std::int64_t>(c.got)) << c.offset;
        EXPECT_EQ(buffer.substr(0, c.got), content.substr(static_cast<std::size_t>(std::min<std::int64_t>(c.offset, 20000)), c.got));
    }

    // Reads in order from a position, as the search and the copies do.
    ASSERT_TRUE(package.setPosition(12000, error));
    ASSERT_EQ(package.read(buffer.data(), 5000, error), 5000);
    ASSERT_EQ(package.read(buffer.data() + 5000, 5000, error), 3000);
    EXPECT_EQ(buffer.substr(0, 8000), content.substr(12000));
    EXPECT_EQ(package.read(buffer.data(), 5000, error), 0);
    EXPECT_FALSE(error.failed());
}

TEST(Win32File, APackageOpenForReadingCanBeReadButNotWrittenMovedOrRemoved)
{
    TempFolder folder;
    const std::string path = folder.path("update.exe");
    writeFile(path, "package");
    Error error;
    Win32File package = Win32File::openForReading(path, error);
    ASSERT_TRUE(package.isOpen()) << rules::errorMessage(error);

    EXPECT_EQ(openDirectly(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(systemForm(path).c_str()));
    EXPECT_FALSE(::MoveFileExW(systemForm(path).c_str(), systemForm(folder.path("moved.exe")).c_str(), 0));

    const HANDLE reader = openDirectly(path, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    ::CloseHandle(reader);
    EXPECT_EQ(readFile(path), "package");

    ASSERT_TRUE(package.close(error));
    const HANDLE writer = openDirectly(path, GENERIC_WRITE, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    ::CloseHandle(writer);
}

TEST(Win32File, OpeningFailuresNameTheFileAndTheSystemsReason)
{
    TempFolder folder;
    const std::string busy = folder.path("busy.exe");
    writeFile(busy, "being written");
    // The writer itself would tolerate readers; the violation arises because openForReading does
    // not share writing. The handle must stay open until the loop is done.
    const HANDLE writer = openDirectly(busy, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    makeFolder(folder.path("Flash"));

    // A missing file and a missing folder on the way to it have different codes. The last name is
    // not valid UTF-8 and fails in the conversion, yet must be reported in the same shape.
    const struct {
        std::string path;
        unsigned long code;
    } cases[] = {
        {busy, ERROR_SHARING_VIOLATION}, // someone is writing it
        {folder.path("missing.exe"), ERROR_FILE_NOT_FOUND},
        {folder.path("missing\\update.exe"), ERROR_PATH_NOT_FOUND},
        {folder.path("Flash"), 336}, // a folder, not "access denied"
        {folder.path("bad\xff.exe"), ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const auto& c : cases) {
        // A new Error for each case, so that an earlier failure cannot satisfy the checks.
        Error error;
        EXPECT_FALSE(Win32File::openForReading(c.path, error).isOpen()) << c.path;
        expectFileError(error, c.code, "cannot open", c.path);
    }
    ::CloseHandle(writer);
}

TEST(Win32File, IdentityFollowsTheFileNotItsSpelling)
{
    TempFolder folder;
    makeFolder(folder.path("Flash"));
    const std::string path = folder.path("Flash\\Paket.exe");
    writeFile(path, "one");
    writeFile(folder.path("Flash\\Other.exe"), "one");
    const std::string spellings[] = {
        folder.path("FLASH\\PAKET.EXE"),
        folder.path("flash\\paket.exe"),
        folder.path("Flash\\..\\Flash\\.\\Paket.exe"),
        folder.folder() + "/Flash/Paket.exe",
    };

    Error error;
    Error failure;
    FileIdentity identity;
    ASSERT_TRUE(identityOf(path, identity, failure)) << failure.number;
    Win32File package = Win32File::openForReading(path, error);
    ASSERT_TRUE(package.isOpen());
    FileStatus status;
    ASSERT_TRUE(package.status(status, error));
    EXPECT_EQ(status.identity, identity);
    for (const std::string& spelling : spellings) {
        FileIdentity other;
        ASSERT_TRUE(identityOf(spelling, other, failure)) << spelling;
        EXPECT_EQ(other, identity) << spelling;
        Win32File again = Win32File::openForReading(spelling, error);
        ASSERT_TRUE(again.isOpen()) << spelling;
        EXPECT_TRUE(again.isSameFileAs(package)) << spelling;
    }

    // A second hard link is the same file under a name of its own.
    ASSERT_TRUE(::CreateHardLinkW(systemForm(folder.path("Link.exe")).c_str(), systemForm(path).c_str(), nullptr));
    Win32File linked = Win32File::openForReading(folder.path("Link.exe"), error);
    EXPECT_TRUE(linked.isSameFileAs(package));

    FileIdentity other;
    ASSERT_TRUE(identityOf(folder.path("Flash\\Other.exe"), other, failure));
    EXPECT_NE(other, identity);
    Win32File second = Win32File::openForReading(folder.path("Flash\\Other.exe"), error);
    EXPECT_FALSE(second.isSameFileAs(package));

    // A name not there yet is its folder's together with the name, in any letter case.
    FileIdentity missing;
    ASSERT_TRUE(identityOf(folder.path("Flash\\missing.exe"), missing, failure));
    EXPECT_TRUE(identityOf(folder.path("FLASH\\Missing.EXE"), other, failure));
    EXPECT_EQ(other, missing);
    EXPECT_EQ(missing.newName, "MISSING.EXE");
    EXPECT_FALSE(identityOf(folder.path("Gone\\missing.exe"), other, failure));
    EXPECT_EQ(failure.number, static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(failure.missingFolder, folder.path("Gone"));
}

TEST(Win32File, StatusGivesLengthAndTheLastWriteTime)
{
    TempFolder folder;
    const std::string path = folder.path("update.exe");
    writeFile(path, bytesOf(5000));
    const HANDLE writer = openDirectly(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    const FILETIME written{0x89ABCDEFu, 0x01D9A000u}; // a moment in 2023
    ASSERT_TRUE(::SetFileTime(writer, nullptr, nullptr, &written));
    ::CloseHandle(writer);

    Error error;
    Win32File package = Win32File::openForReading(path, error);
    FileStatus status;
    ASSERT_TRUE(package.status(status, error)) << rules::errorMessage(error);
    EXPECT_EQ(status.length, 5000);
    EXPECT_EQ(status.writeSeconds, 0x01D9A00089ABCDEFll);
}

TEST(Win32File, NamesBeyondTheClassicLimitWork)
{
    TempFolder folder;
    std::string path = folder.deepFolder();
    path += "\\" + kUnicodeName;
    ASSERT_GT(path.size(), 300u);
    writeFile(path, "far down");

    Error error;
    Win32File package = Win32File::openForReading(path, error);
    ASSERT_TRUE(package.isOpen()) << rules::errorMessage(error);
    char buffer[16];
    EXPECT_EQ(package.read(buffer, sizeof buffer, error), 8);
    EXPECT_EQ(std::string(buffer, 8), "far down");
    FileIdentity identity;
    Error failure;
    EXPECT_TRUE(identityOf(path, identity, failure)) << failure.number;
}

TEST(Win32File, CreatingANewFileRefusesOneThatExists)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    writeFile(path, "keep me");

    Error error;
    // The file to create is given in its system form, and beside it the name as the caller knows
    // it, which is the one the error must show.
    Win32File created = Win32File::createNew(systemForm(path), path, true, error);
    EXPECT_FALSE(created.isOpen());
    expectFileError(error, ERROR_FILE_EXISTS, "cannot create", path);
    EXPECT_EQ(readFile(path), "keep me");
    // A refused creation must leave the existing file's attributes alone as well as its content.
    EXPECT_EQ(attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// What is opened to be written directly (a device, a pipe, a \\.\ name) is written with
// overlapped writes, which name their offset: each write must follow the one before, from the
// first byte, and leave what lies behind them.
TEST(Win32File, WritesToAnExistingFileFollowOneAnotherFromItsStart)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    writeFile(path, std::string(20, '-'));

    Error error;
    Win32File file = Win32File::openExistingForWriting(systemForm(path), path, error);
    ASSERT_TRUE(file.isOpen()) << rules::errorMessage(error);
    ASSERT_TRUE(file.writeAll("first", 5, error)) << rules::errorMessage(error);
    ASSERT_TRUE(file.writeAll("second", 6, error)) << rules::errorMessage(error);
    ASSERT_TRUE(file.close(error)) << rules::errorMessage(error);
    EXPECT_EQ(readFile(path), "firstsecond---------");
}

} // namespace
} // namespace trovik::test
