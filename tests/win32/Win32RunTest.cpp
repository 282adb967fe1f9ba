// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs over the Win32 file layer: names beyond ASCII, runs over outputs that exist, names
// that differ by letter case alone, and failures and stops that must leave every name as it was.
#include "ExtractionRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "UniqueHandle.h"
#include "WideName.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include <windows.h>

namespace trovik::test {
namespace {

std::string windowText(const RunOutcome& outcome)
{
    // The message is compared with exact texts below and is also streamed into failing assertions,
    // so a failed run shows its own reason in the test log.
    return rules::outcomeMessage(outcome, false);
}

// The byte 0x1A directly after the text belongs to the marker, which is 31 bytes long in all. A
// run keeps the marker in the XBI file: the expected p.xbi starts with it.
const std::string kMarker = std::string("Siemens Mobile Phones Software") + '\x1A';
const std::string kUnicodeStem = "P\xc3\xa4" "ckchen \xe2\x98\x83";

using Listing = std::map<std::string, std::string>;

// A file's bytes as a failure message can show them: their count and a hash.
std::string digest(const std::string& bytes)
{
    // The hash is cut to its last five decimal digits, so two contents of equal length may in rare
    // cases look alike. The value is only compared within one process, as std::hash need not give
    // the same result in another build.
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes) % 100000);
}

// Takes plain contents and stores digests, so that the result compares directly with contentOf().
// Because the whole maps are compared, a name too many fails a test just as a missing one does.
Listing listing(std::initializer_list<std::pair<const std::string, std::string>> files)
{
    Listing all;
    for (const auto& [name, bytes] : files)
        all[name] = digest(bytes);
    return all;
}

// Every name in the folder with its bytes, hidden ones included.
Listing contentOf(const TempFolder& folder)
{
    Listing all;
    WIN32_FIND_DATAW entry{};
    const win32::UniqueFindHandle search(::FindFirstFileW((systemForm(folder.folder()) + L"\\*").c_str(), &entry));
    // A folder that cannot be searched gives an empty listing. The tests here expect at least
    // p.exe, so this cannot pass for a match.
    if (!search.isOpen())
        return all;
    // FindFirstFileW has already filled the first entry, so the body runs once before
    // FindNextFileW is asked for another.
    do {
        const std::string name = win32::toUtf8(entry.cFileName);
        if (name != "." && name != "..")
            all[name] = digest(readFile(folder.path(name)));
    } while (::FindNextFileW(search.get(), &entry));
    return all;
}

// GoogleTest makes a new fixture object for each test, so each one starts in a folder of its own
// that holds p.exe alone. The package is the SWUP part followed directly by the XBI part: 20000 +
// 31 + 30000 = 50031 bytes, with the marker at offset 20000. A run must split it exactly there.
class Win32Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two parts are made with different second arguments, and the sizes differ as well, so
        // outputs that were swapped would show in the digests.
        swupPart = bytesOf(20000, 3);
        xbiPart = kMarker + bytesOf(30000, 4);
        writeFile(folder.path("p.exe"), swupPart + xbiPart);
    }
    // The paths go in the order package, XBI, SWUP, while the package holds the SWUP part first.
    // The names given are joined to the test's folder, so callers pass bare names.
    RunRequest request(const std::string& xbi = "p.xbi", const std::string& swup = "p.ex_") const
    {
        return {1, 1, folder.path("p.exe"), folder.path(xbi), folder.path(swup)};
    }

    TempFolder folder;
    std::string swupPart;
    std::string xbiPart;
};

TEST_F(Win32Run, NamesBeyondAsciiAreTakenAsTheyAreTyped)
{
    const std::string package = folder.path(kUnicodeStem + ".exe");
    writeFile(package, swupPart + xbiPart);
    const RunOutcome outcome =
        ExtractionRun({1, 1, package, folder.path(kUnicodeStem + ".xbi"), folder.path(kUnicodeStem + ".ex_")}, {});
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    // The package that SetUp wrote is listed too, since it shares the folder. The exact match also
    // proves that no temporary or backup is left under a hidden name.
    EXPECT_EQ(contentOf(folder), listing({{"p.exe", swupPart + xbiPart},
                                                                     {kUnicodeStem + ".exe", swupPart + xbiPart},
                                                                     {kUnicodeStem + ".xbi", xbiPart},
                                                                     {kUnicodeStem + ".ex_", swupPart}}));
}

TEST_F(Win32Run, RunsOverOutputsThatExistReplaceThemWholeAndLeaveNothingBehind)
{
    // One older output is longer than the new content (90000 bytes against 30031) and the other
    // shorter (5 against 20000). Writing over the longer one in place without cutting it would
    // leave a tail of 59969 old bytes.
    writeFile(folder.path("p.xbi"), bytesOf(90000, 7));
    writeFile(folder.path("p.ex_"), bytesOf(5, 8));
    // What a run that was killed left: a temporary that no one holds any more.
    writeFile(folder.path(".p.xbi.trovik-tmp"), "left over");
    // The first pass meets the foreign outputs and the left-over temporary, the second meets the
    // outputs of the first. Both must end with the same three files.
    for (int run = 0; run < 2; ++run) {
        const RunOutcome outcome = ExtractionRun(request(), {});
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(contentOf(folder), listing({
                                         {"p.exe", swupPart + xbiPart}, {"p.xbi", xbiPart}, {"p.ex_", swupPart}}));
    }
}

// A run killed inside ReplaceFileW, between its two moves, left the older XBI file at the backup
// name alone; a later run puts it back first, a dry run and a failing one too, and says so.
TEST_F(Win32Run, AnOlderFileThatAKilledRunLeftAtTheBackupNameIsPutBackFirst)
{
    RunRequest dry = request();
    // A dry run writes no outputs, so the listing below holds only the package and the file that
    // was put back.
    dry.searchOnly = true;
    RunRequest failing = request();
    // This package does not exist, so the run fails. The older file must be back under its name
    // all the same.
    failing.packagePath = folder.path("gone.exe");
    for (const RunRequest& later : {dry, failing}) {
        SCOPED_TRACE(later.searchOnly ? "a dry run" : "a failing run");
        // Written anew in each pass, as the pass before moved it to p.xbi. That file is deleted at
        // the end of the pass, because the older file goes back only where the name is absent.
        writeFile(folder.path(".p.xbi.trovik-old"), "older");
        const RunOutcome outcome = ExtractionRun(later, {});
        EXPECT_EQ(outcome.exit, later.searchOnly ? RunExit::Success : RunExit::Failure) << windowText(outcome);
        // An ASSERT and not an EXPECT, since the next check reads warnings[0].
        ASSERT_EQ(outcome.warnings.size(), 1u);
        EXPECT_EQ(rules::warningLine(outcome.warnings[0]),
                  "trovik: \"" + folder.path("p.xbi") + "\": warning: the older file is back under this name from \""
                      + folder.path(".p.xbi.trovik-old") + "\", where a run that was killed had left it\n");
        EXPECT_EQ(contentOf(folder), listing({{"p.exe", swupPart + xbiPart}, {"p.xbi", "older"}}));
        ::DeleteFileW(systemForm(folder.path("p.xbi")).c_str());
    }
}

TEST_F(Win32Run, TheSameFileUnderAnotherLetterCaseIsRefused)
{
    // The older p.xbi makes the third case a clash over a file that exists. For new.xbi and
    // NEW.XBI there is no file on disk to compare, so the clash must be found from the names.
    writeFile(folder.path("p.xbi"), "older");
    struct {
        const char* xbi;
        const char* swup;
    } const cases[] = {
        {"P.EXE", "p.ex_"}, // the package itself as the XBI file
        {"p.xbi", "p.Exe"}, // and as the SWUP file
        {"p.xbi", "P.XBI"}, // two outputs that are one file that exists
        {"new.xbi", "NEW.XBI"}, // and one that does not exist yet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xbi) + " " + c.swup);
        const RunOutcome outcome = ExtractionRun(request(c.xbi, c.swup), {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.error.number, kErrorOutputClash) << windowText(outcome);
        // The refusal must come before anything is created: neither an output nor a temporary may
        // show up, and the older file keeps its bytes.
        EXPECT_EQ(contentOf(folder),
                  listing({{"p.exe", swupPart + xbiPart}, {"p.xbi", "older"}}));
    }
}

// The package under a hidden name of its output, or a hard link of it there: refused with that
// reason by the run and by a dry run alike, as on Linux, and nothing changes.
TEST_F(Win32Run, PackageAtAHiddenNameOfItsOutputIsRefusedAndStays)
{
    const std::string package = folder.path("p.exe");
    const std::string output = folder.path("t.xbi");
    for (const std::string hidden : {".t.xbi.trovik-tmp", ".t.xbi.trovik-old"}) {
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(hidden + (hardLink ? " as a hard link of the package" : " as the package's name"));
            const std::string at = folder.path(hidden);
            // CreateHardLinkW takes the new name first and the existing file second. With a hard
            // link the run reads p.exe and the hidden name is a second name of that file;
            // otherwise a copy at the hidden name is itself the package.
            if (hardLink)
                ASSERT_TRUE(::CreateHardLinkW(systemForm(at).c_str(), systemForm(package).c_str(), nullptr));
            else
                writeFile(at, swupPart + xbiPart);
            // Taken after the hidden name is in place, as that name has to survive the run too.
            // For the .trovik-old name this also shows that the package was not taken for an older
            // file and moved to t.xbi, which is absent here.
            const Listing before = contentOf(folder);
            for (const bool dryRun : {false, true}) {
                RunRequest run{1, 0, hardLink ? package : at, output, ""};
                run.searchOnly = dryRun;
                const RunOutcome outcome = ExtractionRun(run, {});
                EXPECT_EQ(outcome.exit, RunExit::Failure) << dryRun;
                EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + output + "\": the package is at \"" + at
                                                   + "\", the name this output is written under until it is complete")
                    << dryRun;
                EXPECT_EQ(contentOf(folder), before) << dryRun;
            }
            // Frees the name for the next case, as CreateHardLinkW fails on a name that exists.
            // Deleting a hard link removes that name alone, so p.exe stays.
            ASSERT_TRUE(::DeleteFileW(systemForm(at).c_str()));
        }
    }
}

TEST_F(Win32Run, NoOneMayWriteOrRemoveThePackageWhileTheRunReadsIt)
{
    bool tried = false;
    // The callback is called while the run is under way, so the attempts inside it meet the
    // package held open. It returns true to let the run go on.
    const RunOutcome outcome = ExtractionRun(request(), [&] {
        if (!tried) {
            tried = true;
            const std::wstring name = systemForm(folder.path("p.exe"));
            // The share mode allows other readers and writers, so the handle asked for here does
            // not itself stand against the run's reading. The violation comes from the write
            // access, which the run's handle does not share.
            const HANDLE writer = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, 0, nullptr);
            EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            if (writer != INVALID_HANDLE_VALUE)
                ::CloseHandle(writer);
            // Deleting and renaming both need delete access to the file, which is refused unless
            // each open handle on it shares deletion.
            EXPECT_FALSE(::DeleteFileW(name.c_str()));
            EXPECT_FALSE(::MoveFileExW(name.c_str(), systemForm(folder.path("moved.exe")).c_str(), 0));
        }
        return true;
    });
    // Without this the test would pass even if the callback were never called and nothing had been
    // tried.
    EXPECT_TRUE(tried);
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(readFile(folder.path("p.exe")), swupPart + xbiPart);
}

TEST_F(Win32Run, AnOutputThatAnotherRunWritesIsRefusedAndTheOlderOneKept)
{
    writeFile(folder.path("p.xbi"), "older");
    const std::wstring temporary = systemForm(folder.path(".p.xbi.trovik-tmp"));
    // Stands in for the other run: a handle with write access on the temporary, kept open during
    // the whole run below. It shares reading only, so the run can neither open the temporary for
    // writing nor delete it. CREATE_NEW makes sure that the file is this test's own.
    const HANDLE held = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const RunOutcome outcome = ExtractionRun(request(), {});
    ::CloseHandle(held);
    EXPECT_EQ(outcome.error.number, kErrorOutputBusy) << windowText(outcome);
    EXPECT_EQ(readFile(folder.path("p.xbi")), "older");
    // The output that was not blocked must not appear either: a run gives both files or none.
    EXPECT_FALSE(exists(folder.path("p.ex_")));
}

TEST_F(Win32Run, AStopLeavesEveryNameAsItWasOrKeepsAPartBesideIt)
{
    writeFile(folder.path("p.xbi"), "older");
    writeFile(folder.path("p.ex_.part"), "an older part");
    const Listing before = contentOf(folder);
    // Stops at every step of the run in turn, the last one before the second name is replaced included.
    int lastStop = 0;
    // The loop has no upper bound of its own. It ends when stopAt exceeds the number of progress
    // calls and the run succeeds; a run that fails ends the test at the ASSERT below.
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stop at step " + std::to_string(stopAt));
        int steps = 0;
        const RunOutcome outcome =
            extractionRunWithProgress(request(), [&](const RunProgress&) { return ++steps < stopAt; });
        if (outcome.exit == RunExit::Success)
            break;
        // Set only after a stopped run, so after the loop it holds the number of the final
        // progress call.
        lastStop = stopAt;
        ASSERT_EQ(outcome.exit, RunExit::Stopped) << windowText(outcome);
        EXPECT_EQ(contentOf(folder), before);
    }
    // The run that went through replaced the outputs: back to where the stops began.
    writeFile(folder.path("p.xbi"), "older");
    // The name p.ex_ did not exist before the loop, so it is deleted and not written back. The
    // check that follows makes sure that the later comparisons start from the same state.
    ASSERT_TRUE(::DeleteFileW(systemForm(folder.path("p.ex_")).c_str()));
    ASSERT_EQ(contentOf(folder), before);
    RunRequest keeping = request();
    keeping.keepPartOnStop = true;
    int steps = 0;
    // The seventh call stops the run when the SWUP part is whole and 2 * 8192 = 16384 of the XBI
    // part's 30031 bytes are written. A change to the block size or to how often progress is told
    // moves this point, and the expected p.xbi.part with it.
    ASSERT_EQ(extractionRunWithProgress(keeping, [&](const RunProgress&) { return ++steps < 7; }).exit,
              RunExit::Stopped);
    Listing kept = before;
    kept["p.ex_.part.1"] = digest(swupPart); // the older part keeps its name
    kept["p.xbi.part"] = digest(xbiPart.substr(0, 2 * 8192));
    EXPECT_EQ(contentOf(folder), kept);

    // Stopped between the two renames: the SWUP name is put back, and both parts are whole.
    ASSERT_TRUE(::DeleteFileW(systemForm(folder.path("p.ex_.part.1")).c_str()));
    // Both part names must be free again, or the next stop would have to choose other names than
    // the ones expected below.
    ASSERT_TRUE(::DeleteFileW(systemForm(folder.path("p.xbi.part")).c_str()));
    // The callbacks share this counter by reference, so it starts over for each run.
    steps = 0;
    ASSERT_EQ(extractionRunWithProgress(keeping, [&](const RunProgress&) { return ++steps < lastStop; }).exit,
              RunExit::Stopped);
    // p.ex_ is absent from this listing because it was absent before: putting the name back here
    // means freeing it, not restoring an older file.
    kept = before;
    kept["p.ex_.part.1"] = digest(swupPart);
    kept["p.xbi.part"] = digest(xbiPart);
    EXPECT_EQ(contentOf(folder), kept);
}

// Passes everything on to the system's file layer, except the call a test makes fail.
struct Faults {
    std::string output;          // the output whose calls fail ("p.xbi"), matched at the end of its path
    std::int64_t writeAfter = -1; // fail its writes once this many bytes went through
    bool failReplace = false;
};

// Wraps a real output and owns it. The faults are only borrowed from the FaultyFileSystem that
// made it, which must therefore outlive it; a null pointer means that nothing is made to fail.
class FaultyOutput final : public OutputTarget {
public:
    FaultyOutput(std::unique_ptr<OutputTarget> real, const Faults* faults) : real_(std::move(real)), faults_(faults) {}

    const std::string& path() const override { return real_->path(); }
    bool writesAside() const override { return real_->writesAside(); }
    bool writeAll(const void* buffer, std::size_t length, Error& error) override
    {
        // Counts the bytes before the check, so the write that would cross the limit fails as a
        // whole and none of it reaches the real output. With writeAfter = 10000 and writes of 8192
        // bytes, the first passes, and the second brings the count to 16384 and fails. Later
        // writes fail too, as the count never goes down.
        written_ += static_cast<std::int64_t>(length);
        if (faults_ != nullptr && faults_->writeAfter >= 0 && written_ > faults_->writeAfter) {
            error = Error{Operation::Write, path(), ERROR_DISK_FULL};
            return false;
        }
        return real_->writeAll(buffer, length, error);
    }
    bool isSameFileAs(const OutputTarget& other) const override
    {
        // Both sides are unwrapped, so that the real outputs compare with each other and not with
        // a wrapper. An output that is not wrapped, such as the one from openStandardOutput(),
        // counts as a different file.
        const auto* faulty = dynamic_cast<const FaultyOutput*>(&other);
        return faulty != nullptr && real_->isSameFileAs(*faulty->real_);
    }
    bool finish(Error& error) override { return real_->finish(error); }
    bool namesFile(const FileIdentity& file) const override { return real_->namesFile(file); }
    bool checkTarget(Error& error) const override { return real_->checkTarget(error); }
    bool replace(Error& error) override
    {
        // The real replace() is not called, so what was written still waits under its temporary,
        // and the run has to clear it away through the real output.
        if (faults_ != nullptr && faults_->failReplace) {
            error = Error{Operation::Replace, path(), ERROR_ACCESS_DENIED};
            return false;
        }
        return real_->replace(error);
    }
    void restore() override { real_->restore(); }
    bool syncFolder(Error& error) override { return real_->syncFolder(error); }
    Error settle() override { return real_->settle(); }
    std::string keepAsPart() override { return real_->keepAsPart(); }
    void discard() override { real_->discard(); }
    const Error& warning() const override { return real_->warning(); }

private:
    std::unique_ptr<OutputTarget> real_;
    const Faults* faults_;
    std::int64_t written_ = 0;
};

// Goes into a run through RunRequest::fileSystem. It only steps in where an output is opened; the
// other calls go straight to the system's layer, so the checks a run makes beforehand see nothing
// of the coming fault.
class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(Faults faults) : faults_(std::move(faults)) {}

    std::unique_ptr<PackageFile> openPackage(const std::string& path, Error& error) override
    {
        return systemFileSystem().openPackage(path, error);
    }
    std::unique_ptr<OutputTarget> openOutput(const std::string& path, const std::optional<FileIdentity>& keep,
                                             Error& error) override
    {
        std::unique_ptr<OutputTarget> real = systemFileSystem().openOutput(path, keep, error);
        // A refusal by the system is passed on as it is, with the error that the system's layer
        // filled in.
        if (!real)
            return nullptr;
        // Compares the end of the path, as the folder differs from test to test. The length is
        // checked first because the subtraction is unsigned and would wrap round for a shorter
        // path.
        const bool matches = path.size() >= faults_.output.size()
            && path.compare(path.size() - faults_.output.size(), faults_.output.size(), faults_.output) == 0;
        return std::make_unique<FaultyOutput>(std::move(real), matches ? &faults_ : nullptr);
    }
    bool checkOutput(const std::string& path, const std::optional<FileIdentity>& keep, Error& error) override
    {
        return systemFileSystem().checkOutput(path, keep, error);
    }
    bool putBackOlder(const std::string& path, const std::optional<FileIdentity>& keep, Error& notice) override
    {
        return systemFileSystem().putBackOlder(path, keep, notice);
    }
    std::unique_ptr<PackageFile> openStandardInput(Error& error) override
    {
        return systemFileSystem().openStandardInput(error);
    }
    std::unique_ptr<OutputTarget> openStandardOutput(Error& error) override
    {
        return systemFileSystem().openStandardOutput(error);
    }
    std::optional<FileIdentity> standardOutputIdentity() override
    {
        return systemFileSystem().standardOutputIdentity();
    }
    bool resolve(const std::string& path, Place& place, Error& error) override
    {
        return systemFileSystem().resolve(path, place, error);
    }

private:
    Faults faults_;
};

TEST_F(Win32Run, AFailedRunKeepsTheOlderOutputsAndRemovesWhatItWrote)
{
    // Both names hold an older file here, so each case must bring back two contents and not merely
    // leave a name free.
    writeFile(folder.path("p.xbi"), "older xbi");
    writeFile(folder.path("p.ex_"), "older swup");
    const Listing before = contentOf(folder);
    struct {
        const char* name;
        Faults faults;
    } const cases[] = {
        {"full disk in the SWUP part", {"p.ex_", 10000, false}},
        {"full disk in the XBI part", {"p.xbi", 20000, false}},
        {"SWUP name cannot be replaced", {"p.ex_", -1, true}},
        // The SWUP file has its new content by then, and gets its older one back.
        {"XBI name cannot be replaced", {"p.xbi", -1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new one for each case, declared before the request that points to it, so that it lives
        // until the run is over.
        FaultyFileSystem files(c.faults);
        RunRequest faulty = request();
        faulty.fileSystem = &files;
        const RunOutcome outcome = ExtractionRun(faulty, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        // The error must name the output that failed, also when the other one was written or even
        // renamed before it.
        EXPECT_EQ(outcome.error.path, folder.path(c.faults.output)) << windowText(outcome);
        EXPECT_EQ(contentOf(folder), before);
    }
}

} // namespace
} // namespace trovik::test
