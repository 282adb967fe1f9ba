// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorText.h"
#include "NamedPlace.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "Win32File.h"
#include "Win32Output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include <windows.h>

namespace trovik::test {
namespace {

using win32::Win32File;
using win32::Win32Output;

// These tests drive Win32Output against real files through its fixed order of calls: open,
// writeAll, finish, replace, and then settle or restore. Content first goes to a temporary beside
// the target, replace gives it the target's name while the older file waits as a backup, and
// settle drops that backup or restore puts it back. Many tests begin with written(), which covers
// the first two calls, and then judge the result by what temporaryOf, backupOf and the target path
// show on disk.
const std::string kUnicodeName = "P\xc3\xa4" "ckchen \xe2\x98\x83.xbi";

// For "update.xbi" this gives ".update.xbi.trovik-tmp". It must follow the scheme Win32Output
// uses: with a wrong name here, the checks that no temporary is left would pass without testing
// anything. The first test guards against that by asserting that this name exists during a write.
std::string temporaryOf(const TempFolder& folder, const std::string& name)
{
    return folder.path("." + name + ".trovik-tmp");
}

// The same holds for the backup, whose name is proved by the test that reads "older" from it
// between replace and settle.
std::string backupOf(const TempFolder& folder, const std::string& name)
{
    return folder.path("." + name + ".trovik-old");
}

int namesIn(const TempFolder& folder)
{
    int count = 0;
    WIN32_FIND_DATAW entry{};
    const HANDLE search = ::FindFirstFileW((systemForm(folder.folder()) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        count += std::wstring_view(entry.cFileName) != L"." && std::wstring_view(entry.cFileName) != L"..";
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    return count;
}

// Opens the output and writes content into it, as a run does up to its replace.
Win32Output written(const std::string& path, const std::string& content)
{
    Error error;
    Win32Output output = Win32Output::open(path, {}, error);
    EXPECT_TRUE(output.isOpen()) << rules::errorMessage(error);
    EXPECT_TRUE(output.file().writeAll(content.data(), content.size(), error)) << rules::errorMessage(error);
    return output;
}

// Writes content and puts it under its name, as a run does up to its settle.
Win32Output replaced(const std::string& path, const std::string& content)
{
    Win32Output output = written(path, content);
    Error error;
    EXPECT_TRUE(output.finish(error)) << rules::errorMessage(error);
    EXPECT_TRUE(output.replace(error)) << rules::errorMessage(error);
    return output;
}

TEST(Win32Output, ANewOutputIsWrittenHiddenAsideAndAppearsWhole)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    const std::string content = bytesOf(100000);
    Win32Output output = written(path, content);

    EXPECT_FALSE(exists(path));
    const std::string temporary = temporaryOf(folder, kUnicodeName);
    ASSERT_TRUE(exists(temporary));
    EXPECT_NE(attributes(temporary) & FILE_ATTRIBUTE_HIDDEN, 0u);

    Error error;
    ASSERT_TRUE(output.finish(error)) << rules::errorMessage(error);
    EXPECT_FALSE(exists(path));
    ASSERT_TRUE(output.replace(error)) << rules::errorMessage(error);
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_FALSE(exists(temporary));
    output.settle();
    EXPECT_FALSE(exists(backupOf(folder, kUnicodeName)));
}

// The new file has its name whatever the removal of the older one meets: a program that holds
// the older file without sharing its deletion makes settle() a warning that names the backup.
TEST(Win32Output, AnOlderFileThatCannotBeRemovedIsAWarning)
{
    TempFolder folder;
    const std::string path = folder.path("update.xbi");
    writeFile(path, "older");
    Win32Output output = replaced(path, "newer");
    const std::string backup = backupOf(folder, "update.xbi");
    const HANDLE holder = ::CreateFileW(systemForm(backup).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const Error warning = output.settle();
    ::CloseHandle(holder);
    EXPECT_EQ(warning.operation, Operation::RemoveOlder);
    EXPECT_EQ(warning.hiddenName, backup);
    EXPECT_EQ(warning.number, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(readFile(path), "newer");
    EXPECT_EQ(readFile(backup), "older");
}

// ReplaceFileW moves the older file to the backup name before the new one takes the name, so a
// run killed in between leaves the name absent: the next one puts it back, never over a file.
TEST(Win32Output, AnOlderFileLeftAtTheBackupNameGoesBackWhereTheNameIsAbsent)
{
    TempFolder folder;
    const std::string path = folder.path("update.xbi");
    const std::string backup = backupOf(folder, "update.xbi");
    writeFile(backup, "older");
    Error notice;
    ASSERT_TRUE(Win32Output::putBackOlder(path, std::nullopt, notice));
    EXPECT_EQ(notice.number, kErrorOlderPutBack);
    EXPECT_EQ(notice.hiddenName, backup);
    EXPECT_EQ(readFile(path), "older");
    EXPECT_FALSE(exists(backup));

    writeFile(backup, "older still");
    EXPECT_FALSE(Win32Output::putBackOlder(path, std::nullopt, notice));
    EXPECT_EQ(readFile(path), "older");
    EXPECT_EQ(readFile(backup), "older still");
}

TEST(Win32Output, AReplaceKeepsTheOlderFileUntilTheRunSettles)
{
    for (const bool settles : {true, false}) {
        TempFolder folder;
        const std::string path = folder.path("update.xbi");
        writeFile(path, "older");
        Win32Output output = written(path, "newer");
        Error error;
        ASSERT_TRUE(output.finish(error)) << rules::errorMessage(error);
        EXPECT_EQ(readFile(path), "older");

        ASSERT_TRUE(output.replace(error)) << rules::errorMessage(error);
        EXPECT_EQ(readFile(path), "newer");
        EXPECT_EQ(readFile(backupOf(folder, "update.xbi")), "older");
        if (settles) {
            output.settle();
            EXPECT_EQ(readFile(path), "newer");
        } else {
            output.restore(); // the other output of the run failed to take its name
            EXPECT_EQ(readFile(path), "older");
            // As before the replace: what was written waits under its temporary until it goes.
            EXPECT_EQ(readFile(temporaryOf(folder, "update.xbi")), "newer");
            output.discard();
        }
        EXPECT_FALSE(exists(backupOf(folder, "update.xbi")));
        EXPECT_FALSE(exists(temporaryOf(folder, "update.xbi")));
    }
}

// A stop before the other output's rename: the name is free again, and what was written can
// still be kept as a part, as before the replace.
TEST(Win32Output, RestoringANewNameLeavesItFreeAndWhatWasWrittenForAPart)
{
    TempFolder folder;
    const std::string path = folder.path("update.xbi");
    Win32Output output = replaced(path, "newer");
    output.restore();
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(readFile(temporaryOf(folder, "update.xbi")), "newer");
    EXPECT_EQ(output.keepAsPart(), path + ".part");
    EXPECT_EQ(readFile(path + ".part"), "newer");
    EXPECT_FALSE(exists(temporaryOf(folder, "update.xbi")));
}

TEST(Win32Output, ARunThatEndsBeforeItsReplaceLeavesTheNameAsItWas)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    writeFile(path, "older");
    // Both passes share one folder, so the second open also needs the first pass to have let go of
    // its temporary.
    for (const bool finished : {false, true}) {
        {
            // The inner block destroys the output before the checks, since its destructor is what
            // removes the temporary.
            Win32Output output = written(path, bytesOf(50000));
            Error error;
            if (finished) {
                ASSERT_TRUE(output.finish(error));
            }
        } // a failure elsewhere in the run: the output goes without its replace
        EXPECT_EQ(readFile(path), "older");
        EXPECT_FALSE(exists(temporaryOf(folder, kUnicodeName)));
    }
}

// Run by ctest under a file size limit (TROVIK_FILE_SIZE_LIMIT, in bytes) that makes the system
// refuse a write, as a full disk would.
TEST(Win32OutputWriteFault, AWriteThatFailsKeepsTheOlderFile)
{
    const char* limit = std::getenv("TROVIK_FILE_SIZE_LIMIT");
    if (limit == nullptr)
        GTEST_SKIP() << "runs only under a file size limit";
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    writeFile(path, "older");
    {
        Error error;
        Win32Output output = Win32Output::open(path, {}, error);
        ASSERT_TRUE(output.isOpen()) << rules::errorMessage(error);
        const std::string content = bytesOf(4 * static_cast<std::size_t>(std::atoll(limit)));
        const bool wrote = output.file().writeAll(content.data(), content.size(), error) && output.finish(error);
        ASSERT_FALSE(wrote);
        EXPECT_NE(error.number, 0);
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.operation, Operation::Write);
    }
    EXPECT_EQ(readFile(path), "older");
    EXPECT_FALSE(exists(temporaryOf(folder, kUnicodeName)));
}

TEST(Win32Output, ASecondRunOnTheSameOutputIsRefusedWhileTheFirstWrites)
{
    TempFolder folder;
    const std::string path = folder.path("update.xbi");
    writeFile(path, "older");
    Win32Output first = written(path, "first");

    Error error;
    Win32Output second = Win32Output::open(folder.path("UPDATE.XBI"), {}, error);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(error.number, kErrorOutputBusy);
    EXPECT_EQ(rules::errorMessage(error),
              "Error: cannot write \"" + folder.path("UPDATE.XBI") + "\": another run is writing this file at this moment");

    // Finished, the first still holds its temporary until it takes the name.
    ASSERT_TRUE(first.finish(error));
    EXPECT_FALSE(Win32Output::open(path, {}, error).isOpen());
    EXPECT_EQ(error.number, kErrorOutputBusy);
    ASSERT_TRUE(first.replace(error)) << rules::errorMessage(error);
    first.settle();
    EXPECT_EQ(readFile(path), "first");
}

TEST(Win32Output, ATemporaryLeftByAKilledRunIsMadeAnew)
{
    TempFolder folder;
    const std::string path = folder.path("update.xbi");
    writeFile(temporaryOf(folder, "update.xbi"), "left over by a run that was killed");
    writeFile(backupOf(folder, "update.xbi"), "left over as well");
    writeFile(path, "older");

    Win32Output output = replaced(path, "newer");
    output.settle();
    EXPECT_EQ(readFile(path), "newer");
    EXPECT_FALSE(exists(temporaryOf(folder, "update.xbi")));
    EXPECT_FALSE(exists(backupOf(folder, "update.xbi")));
}

TEST(Win32Output, ThePackageUnderAnotherSpellingIsNoOutput)
{
    TempFolder folder;
    const std::string package = folder.path("Paket.exe");
    writeFile(package, "package");
    Error error;
    Win32File open = Win32File::openForReading(package, error);
    ASSERT_TRUE(open.isOpen());

    Win32Output output = Win32Output::open(folder.path("PAKET.EXE"), {}, error);
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(error.number, ERROR_SHARING_VIOLATION) << rules::errorMessage(error);
    EXPECT_EQ(readFile(package), "package");
    EXPECT_FALSE(exists(temporaryOf(folder, "PAKET.EXE")));
}

TEST(Win32Output, TellsWhichFileItsNameLeadsTo)
{
    TempFolder folder;
    writeFile(folder.path("Paket.exe"), "package");
    writeFile(folder.path("other.exe"), "other");
    Error error;
    win32::NamedPlace package;
    win32::NamedPlace other;
    Error failure;
    ASSERT_TRUE(win32::locateName(folder.path("Paket.exe"), package, failure));
    ASSERT_TRUE(win32::locateName(folder.path("other.exe"), other, failure));

    Win32Output output = written(folder.path("paket.EXE"), "xbi");
    ASSERT_TRUE(output.finish(error));
    EXPECT_TRUE(output.namesFile(package.place.identity));
    EXPECT_FALSE(output.namesFile(other.place.identity));
}

TEST(Win32Output, RefusesWhatItCouldNotReplace)
{
    TempFolder folder;
    makeFolder(folder.path("Flash"));
    const std::string readOnly = folder.path("read-only.xbi");
    writeFile(readOnly, "older");
    ASSERT_TRUE(::SetFileAttributesW(systemForm(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

    const struct {
        std::string path;
        unsigned long code;
        const char* action;
    } cases[] = {
        {folder.path("Flash"), 336, "cannot open"},
        {folder.path("missing\\update.xbi"), ERROR_PATH_NOT_FOUND, "cannot open"},
        {readOnly, ERROR_ACCESS_DENIED, "cannot open"},
        {folder.path("bad\xff.xbi"), ERROR_NO_UNICODE_TRANSLATION, "cannot open"},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(Win32Output::open(c.path, {}, error).isOpen()) << c.path;
        EXPECT_EQ(error.number, static_cast<int>(c.code)) << rules::errorMessage(error);
        EXPECT_EQ(operationText(error.operation), c.action);
        EXPECT_EQ(error.path, c.path);
    }
    EXPECT_EQ(readFile(readOnly), "older");
    EXPECT_FALSE(exists(temporaryOf(folder, "read-only.xbi")));
}

TEST(Win32Output, NamesBeyondTheClassicLimitWork)
{
    TempFolder folder;
    std::string path = folder.deepFolder();
    const std::string name = std::string(250, 'n') + ".xbi"; // its temporary's name is cut to fit
    path += "\\" + name;
    writeFile(path, "older");

    Win32Output output = replaced(path, "newer");
    output.settle();
    EXPECT_EQ(readFile(path), "newer");
}

TEST(Win32Output, ADeviceIsWrittenDirectly)
{
    Win32Output output = written("NUL", bytesOf(10000));
    Error error;
    EXPECT_TRUE(output.finish(error)) << rules::errorMessage(error);
    EXPECT_TRUE(output.replace(error));
    output.settle();
}

TEST(Win32Output, AStoppedRunCanKeepWhatItWroteAsPart)
{
    TempFolder folder;
    const std::string path = folder.path(kUnicodeName);
    writeFile(path, "older");
    Win32Output output = written(path, "half of it");
    // This is called without finish, on an output that is still being written. The target is left
    // alone, and the part becomes an ordinary visible file.
    output.keepAsPart();
    EXPECT_EQ(readFile(path + ".part"), "half of it");
    EXPECT_EQ(attributes(path + ".part") & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(readFile(path), "older");
    EXPECT_FALSE(exists(temporaryOf(folder, kUnicodeName)));
}

// Names of 255 characters that share their first 245: each has a temporary of its own, cut and
// marked with a hash of the whole name, so one run writes both.
TEST(Win32Output, LongNamesThatShareTheirStartAreWrittenSideBySide)
{
    TempFolder folder;
    const std::string common(245, 'f');
    const std::string first = folder.path(common + "-first.xbi");
    const std::string second = folder.path(common + "-second.x");
    Win32Output outputs[] = {written(first, "first"), written(second, "second")};
    Error error;
    for (Win32Output& output : outputs) {
        ASSERT_TRUE(output.isOpen());
        ASSERT_TRUE(output.finish(error)) << rules::errorMessage(error);
    }
    for (Win32Output& output : outputs)
        ASSERT_TRUE(output.replace(error)) << rules::errorMessage(error);
    for (Win32Output& output : outputs)
        output.settle();
    EXPECT_EQ(readFile(first), "first");
    EXPECT_EQ(readFile(second), "second");
}

// Windows takes both spellings for one file, so the second run on it is refused, also where the
// temporary's name is cut and marked.
TEST(Win32Output, ALongNameInAnotherCaseIsTheSameOutput)
{
    TempFolder folder;
    const std::string lower = folder.path(std::string(248, 'u') + "\xc3\xa4.xbi");
    const std::string upper = folder.path(std::string(248, 'U') + "\xc3\x84.XBI");
    Win32Output first = written(lower, "first");
    Error error;
    EXPECT_FALSE(Win32Output::open(upper, {}, error).isOpen());
    EXPECT_EQ(error.number, kErrorOutputBusy) << rules::errorMessage(error);
    ASSERT_TRUE(first.finish(error));
    ASSERT_TRUE(first.replace(error)) << rules::errorMessage(error);
    first.settle();
    EXPECT_EQ(readFile(upper), "first");
}

// A name of 251 units: "NAME.part" would make 256, so the part's name is cut, before the
// surrogate pair that the cut falls into, and marked. (Kept to ASCII elsewhere, as Wine's names
// are UTF-8 on Linux, where a name takes 255 bytes at most.)
TEST(Win32Output, APartOfALongNameIsFittedToTheLimit)
{
    TempFolder folder;
    const std::string name = std::string(232, 'p') + "\xf0\x9f\x93\xb1" + std::string(17, 'x'); // 251 units
    const std::string path = folder.path(name);
    Win32Output output = written(path, "half of it");
    const std::string kept = output.keepAsPart();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(readFile(kept), "half of it");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(kept.substr(0, folder.folder().size() + 1), folder.path(""));
    const std::string keptName = kept.substr(folder.folder().size() + 1);
    EXPECT_EQ(keptName.substr(0, 233), std::string(232, 'p') + "~");
    EXPECT_EQ(keptName.substr(233 + 16), ".part");
    EXPECT_EQ(namesIn(folder), 1); // the temporary is gone
}

// The system drops a trailing dot from a name: the part is told where it went, not at "p.xbi..part".
TEST(Win32Output, APartIsToldUnderTheNameTheSystemGaveIt)
{
    TempFolder folder;
    Win32Output output = written(folder.path("p.xbi."), "half of it");
    EXPECT_EQ(output.keepAsPart(), folder.folder() + "\\p.xbi.part");
    EXPECT_EQ(readFile(folder.path("p.xbi.part")), "half of it");
}

} // namespace
} // namespace trovik::test
