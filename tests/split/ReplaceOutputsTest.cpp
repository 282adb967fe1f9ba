// SPDX-License-Identifier: GPL-3.0-or-later
#include "PackageWithOlderOutputs.h"
#include "RunNames.h"
#include "SplitTestSupport.h"
#include "SystemCallFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Splits a real package in a temporary folder, in this process, and checks that the SWUP and XBI
// names are either both replaced or both left as they were. Most tests follow one path: arrange
// files, faults or a change to come, do the run, clear the faults, then compare the outcome's
// exit, text and warnings with the folder. Trouble in mid-run comes from armed system call faults
// or from a callback that the run calls with its progress. Folder snapshots and entry counts catch
// a temporary or an aside file left behind. Faults and the umask belong to the whole process, so a
// test resets them before its later checks.
extern char** environ;

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// The search reads two windows, the second one short of the marker's length.
constexpr std::int64_t kSearchReads = 8192 + 8161;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ReplaceOutputs : public PackageWithOlderOutputs {};

// Each case arms one failure and expects its exact message plus an unchanged folder, so a run has
// to undo whatever it had already done when the failure came.
TEST_F(ReplaceOutputs, FailuresLeaveBothNamesAsTheyWereAndNoTemporary)
{
    const std::string xbi = path("p.xbi");
    const std::string swup = path("p.ex_");
    struct Case {
        const char* name;
        // Gets the request by reference because some cases change a path in it, while others only
        // arm a fault and ignore it.
        std::function<void(RunRequest&)> arrange;
        std::string message;
    };
    // The read case lets 16,353 + 9,000 + 8,192 + 50 = 33,595 bytes through: the search, the whole
    // SWUP copy and one 8,192-byte block of the XBI copy. The error then falls inside the second
    // block of the XBI, when the SWUP temporary is already filled.
    const Case cases[] = {
        {"missing SWUP folder", [&](RunRequest& r) { r.swupPath = path("nowhere/p.ex_"); },
         "Error: cannot open \"" + path("nowhere/p.ex_") + "\": No such file or directory"},
        {"disk full in the XBI", [](RunRequest&) { armFault(Call::Write, "p.xbi", ENOSPC, 8192); },
         "Error: cannot write \"" + xbi + "\": No space left on device"},
        {"disk full in the SWUP", [](RunRequest&) { armFault(Call::Write, "p.ex_", ENOSPC, 100); },
         "Error: cannot write \"" + swup + "\": No space left on device"},
        {"read failing in the XBI copy", [](RunRequest&) { armFault(Call::Read, "p.exe", EIO, kSearchReads + 9000 + 8192 + 50); },
         "Error: cannot read \"" + package + "\": Input/output error"},
        {"failing fsync of the XBI", [](RunRequest&) { armFault(Call::Sync, "p.xbi", EIO); },
         "Error: cannot write \"" + xbi + "\": Input/output error"},
        {"failing fsync of the SWUP", [](RunRequest&) { armFault(Call::Sync, "p.ex_", EIO); },
         "Error: cannot write \"" + swup + "\": Input/output error"},
        // The system tells of a failed write-back once; the fsync after it then passes.
        {"failing write-back of the XBI, its fsync passing", [](RunRequest&) { armFault(Call::WriteBack, "p.xbi", EIO); },
         "Error: cannot write \"" + xbi + "\": Input/output error"},
        {"failing rename of the second output", [](RunRequest&) { armFault(Call::Rename, "p.xbi", EIO); },
         "Error: cannot replace \"" + xbi + "\": Input/output error"},
        {"failing rename of the second output, the first one new",
         [&](RunRequest& r) {
             // This name has no older file, so undoing the first rename means that the name has to
             // vanish again; the snapshot taken before holds no new.ex_.
             r.swupPath = path("new.ex_");
             armFault(Call::Rename, "p.xbi", EROFS);
         },
         "Error: cannot replace \"" + xbi + "\": Read-only file system"},
        {"failing rename of the second output where the file system cannot exchange",
         [](RunRequest&) {
             // EINVAL is the answer of renameat2 to a flag that the file system does not support.
             // It sends the run to its way without an exchange, whose undoing has to work as well.
             armFault(Call::RenameFlags, "", EINVAL);
             armFault(Call::Rename, "p.xbi", EIO);
         },
         "Error: cannot replace \"" + xbi + "\": Input/output error"},
        {"failing sync of the folder once both names are replaced", [](RunRequest&) { armFault(Call::FolderSync, "", EIO); },
         "Error: cannot write the folder of \"" + swup + "\": Input/output error"},
        {"failing sync of the folder where the file system cannot exchange",
         [](RunRequest&) {
             // Here both names already have their new content when the error comes, so both have
             // to go back, and without an exchange to do it with.
             armFault(Call::RenameFlags, "", EINVAL);
             armFault(Call::FolderSync, "", EIO);
         },
         "Error: cannot write the folder of \"" + swup + "\": Input/output error"},
        {"failing close of the SWUP alone", [](RunRequest&) { armFault(Call::Close, "p.ex_", EIO); },
         "Error: cannot close \"" + swup + "\": Input/output error"},
        {"failing close of the XBI alone", [](RunRequest&) { armFault(Call::Close, "p.xbi", EIO); },
         "Error: cannot close \"" + xbi + "\": Input/output error"},
        {"interrupted close of the XBI", [](RunRequest&) { armFault(Call::Close, "p.xbi", EINTR); },
         "Error: cannot close \"" + xbi + "\": Interrupted system call"},
    };
    // Taken once for all rounds: each case has to leave the folder exactly so, or the cases after
    // it fail too.
    const FolderContent before = contentOf(dir.path());
    // The window waits for the disk on a second thread, the command line in place: alike.
    for (const bool aside : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (aside ? ", waiting aside" : ", waiting in place"));
            // A fresh request for each round, since a case may have changed a path in the last
            // one.
            RunRequest request = both();
            request.waitAside = aside;
            c.arrange(request);
            const RunOutcome outcome = ExtractionRun(request, {});
            // Cleared before the folder is read, so that a fault on reading or closing cannot hit
            // the check itself or the next case.
            clearFaults();
            EXPECT_EQ(outcome.exit, RunExit::Failure);
            EXPECT_EQ(windowText(outcome), c.message);
            EXPECT_EQ(contentOf(dir.path()), before) << "a name changed, or a temporary is left";
        }
    }
}

// The real thing on a 2 MiB file system that runs full, package included, so the kernel copy meets it.
TEST_F(ReplaceOutputs, RealDiskFullInEitherOutput)
{
    // The mount point lies in the test's own folder, and the file system on it is separate, so
    // package, temporaries and older outputs share its 2 MiB.
    const fs::path small = dir / "small";
    fs::create_directory(small);
    if (::mount("trovik-test", small.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(errno) << "); needs root";
    // Declared after the mount succeeded, so a skipped test unmounts nothing. It goes out of scope
    // when the test body ends, before the fixture's temporary folder is destroyed.
    struct Unmount {
        fs::path at;
        // MNT_DETACH takes the mount out of the tree at once, even if something on it is still
        // open.
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};

    // The package takes about 1,200 KiB and the older outputs about 300 KiB, which leaves some 550
    // KiB free. With the marker at 200 KiB the SWUP part fits and the XBI part of about 1,000 KiB
    // does not; with the marker at 1,100 KiB the SWUP part alone is too large.
    struct {
        const char* name;
        std::size_t markerAt;
        const char* full;
    } const cases[] = {{"in the XBI", 200 << 10, "p.xbi"}, {"in the SWUP", 1100 << 10, "p.ex_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the room the last round took; the sizes above count on an otherwise empty file
        // system.
        for (const auto& entry : fs::directory_iterator(small))
            fs::remove(entry.path());
        // The marker's 31 bytes come on top of the 1,200 KiB, whichever side of it is the larger
        // one.
        const Bytes big = concat({filler(c.markerAt), marker(), filler((1200 << 10) - c.markerAt, 7)});
        writeFile(small / "p.exe", big);
        writeFile(small / "p.xbi", filler(100000, 3));
        writeFile(small / "p.ex_", filler(200000, 5));
        // Taken anew in each round because the package differs between the two cases.
        const FolderContent before = contentOf(small);
        const RunOutcome outcome =
            ExtractionRun({1, 1, (small / "p.exe").string(), (small / "p.xbi").string(), (small / "p.ex_").string()}, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + (small / c.full).string() + "\": No space left on device");
        EXPECT_EQ(contentOf(small), before);
    }
}

// The plain case with an exchange at hand, against which the other tests vary one thing each.
TEST_F(ReplaceOutputs, SuccessReplacesBothNamesAndLeavesOnlyThem)
{
    const RunOutcome outcome = ExtractionRun(both(), {});
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
    EXPECT_EQ(readFile(path("p.ex_")), swupPart());
    // Compares the full set of names rather than testing for known temporaries, so a leftover
    // under any name shows.
    EXPECT_EQ((std::set<std::string>{"p.exe", "p.xbi", "p.ex_"}),
              [&] {
                  // A set, since a directory iterator gives the names in no fixed order.
                  std::set<std::string> names;
                  for (const auto& entry : fs::directory_iterator(dir.path()))
                      names.insert(entry.path().filename().string());
                  return names;
              }());
}

TEST_F(ReplaceOutputs, FileSystemWithoutExchangeStillReplacesBothNames)
{
    armFault(Call::RenameFlags, "", EINVAL);
    // A second name for the older file. It shows that the run brings in a new file: had it written
    // into the existing one, backup.xbi would change too.
    fs::create_hard_link(path("p.xbi"), dir / "backup.xbi");
    const RunOutcome outcome = ExtractionRun(both(), {});
    clearFaults();
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
    EXPECT_EQ(readFile(path("p.ex_")), swupPart());
    EXPECT_EQ(readFile(path("backup.xbi")), filler(40000, 3));
    // The package, the two outputs and the backup; a fifth entry would be a temporary or an older
    // file left aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST_F(ReplaceOutputs, SymlinkStaysAndItsTargetReceivesTheContent)
{
    // The links cover both forms: a relative one, which counts from the folder of the link and not
    // from the working directory, and an absolute one.
    fs::create_directory(dir / "elsewhere");
    writeFile(dir / "elsewhere/fw.xbi", filler(10, 1));
    fs::remove(path("p.xbi"));
    fs::create_symlink("elsewhere/fw.xbi", dir / "p.xbi");
    // A dangling symlink gets its target made.
    fs::remove(path("p.ex_"));
    fs::create_symlink(dir / "elsewhere/new.ex_", dir / "p.ex_");

    ASSERT_EQ(ExtractionRun(both(), {}).exit, RunExit::Success);
    EXPECT_TRUE(fs::is_symlink(dir / "p.xbi"));
    // The link's text has to stay as it was, not merely lead to the same file.
    EXPECT_EQ(fs::read_symlink(dir / "p.xbi"), "elsewhere/fw.xbi");
    EXPECT_TRUE(fs::is_symlink(dir / "p.ex_"));
    EXPECT_EQ(readFile(dir / "elsewhere/fw.xbi"), xbiPart());
    EXPECT_EQ(readFile(dir / "elsewhere/new.ex_"), swupPart());
    // The two targets only: a temporary made beside a target has to be gone from this folder as
    // well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 2);
    // The package, the two links and the folder elsewhere.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST_F(ReplaceOutputs, HardLinkedOutputGetsANewFileAndTheOtherNameKeepsTheOlder)
{
    fs::create_hard_link(path("p.xbi"), dir / "backup.xbi");
    ASSERT_EQ(ExtractionRun(both(), {}).exit, RunExit::Success);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
    EXPECT_EQ(readFile(path("backup.xbi")), filler(40000, 3));
    // The name now stands for a file of its own; a count of 2 would mean that it still shared one
    // with backup.xbi.
    EXPECT_EQ(fs::hard_link_count(path("p.xbi")), 1u);
}

TEST_F(ReplaceOutputs, PermissionBitsOfAnExistingOutputAreKept)
{
    ASSERT_EQ(::chmod(path("p.xbi").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(path("p.ex_").c_str(), 0755), 0);
    // With this umask a file merely created with the right mode would lose bits: 0640 would become
    // 0600 and 0755 would become 0700. The umask holds for the whole process, so it is put back
    // before the first ASSERT, which may leave the test.
    const mode_t previous = ::umask(077);
    const RunOutcome outcome = ExtractionRun(both(), {});
    ::umask(previous);
    ASSERT_EQ(outcome.exit, RunExit::Success);
    struct stat info {};
    ASSERT_EQ(::stat(path("p.xbi").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(path("p.ex_").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// The new content of a file that only its owner may read is never readable by anyone else on its
// way, not even for the moment between the temporary's creation and its permissions.
TEST_F(ReplaceOutputs, TemporaryOfAPrivateOutputIsNeverReadableByOthers)
{
    // Mode 0600 is the strictest case: a bit for group or others seen at any point comes from the
    // run, not from the older file.
    ASSERT_EQ(::chmod(path("p.xbi").c_str(), 0600), 0);
    std::map<std::string, mode_t> created;
    // Reads the mode through the descriptor handed over at creation, a moment too short to catch
    // by looking at the name.
    watchCreations([&](const std::string& file, int fd) {
        struct stat info {};
        if (::fstat(fd, &info) == 0)
            created[fs::path(file).filename().string()] = info.st_mode & 07777;
    });
    // The second look: the modes that the temporary's name shows while the XBI is being copied
    // into it.
    std::set<mode_t> whileWritten;
    // The usual umask lets others read: a file created with 0666 would come out as 0644, and the
    // checks below would see it.
    const mode_t previous = ::umask(022);
    const RunOutcome outcome = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
        struct stat info {};
        if (progress.phase == RunPhase::XbiCopy && ::stat(path(temporaryName("p.xbi")).c_str(), &info) == 0)
            whileWritten.insert(info.st_mode & 07777);
        return true;
    });
    ::umask(previous);
    clearFaults();
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    ASSERT_TRUE(created.contains(temporaryName("p.xbi")));
    EXPECT_EQ(created[temporaryName("p.xbi")], 0600u) << std::oct << created[temporaryName("p.xbi")];
    // An empty set fails here too, so the test cannot pass because the temporary was never seen.
    EXPECT_EQ(whileWritten, std::set<mode_t>{0600});
    struct stat info {};
    ASSERT_EQ(::stat(path("p.xbi").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
}

TEST_F(ReplaceOutputs, TemporaryLeftByAKilledRunIsRemovedAndOneInUseRefuses)
{
    const fs::path temporary = dir / temporaryName("p.xbi");
    // Nobody holds a lock on this one, which is how a killed run leaves it: the kernel drops a
    // flock when the process ends.
    writeFile(temporary, filler(777, 9));
    ASSERT_EQ(ExtractionRun(both(), {}).exit, RunExit::Success);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
    EXPECT_FALSE(fs::exists(temporary));

    // A run in progress holds the lock on its temporary.
    writeFile(path("p.xbi"), filler(40000, 3));
    writeFile(temporary, filler(777, 9));
    const int other = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock belongs to the open file, not to the process, so the run in this same process meets
    // it just as it would meet another program's.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const RunOutcome outcome = ExtractionRun(both(), {});
    ::close(other);
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + path("p.xbi") + "\": another run is writing this file at this moment");
    EXPECT_EQ(outcome.error.number, kErrorOutputBusy);
    EXPECT_EQ(readFile(path("p.xbi")), filler(40000, 3));
    EXPECT_EQ(readFile(temporary), filler(777, 9));
    // The refusal over the XBI has to take the other output's temporary with it.
    EXPECT_FALSE(fs::exists(dir / temporaryName("p.ex_")));
}

// The new file has its name whatever the removal of the older one meets: the run succeeds with a
// warning that names the hidden file that still holds it, and the next run removes it. With an
// exchange the older file ends under the temporary's name, without one under ".NAME.trovik-old".
TEST_F(ReplaceOutputs, OlderFileThatCannotBeRemovedIsAWarningAndTheNextRunRemovesIt)
{
    // Both ways of replacing are tried because they leave the older file under different hidden
    // names.
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "with an exchange" : "with hard links alone");
        // Needed for the second round, where the name still holds the XBI part that the first
        // round wrote.
        writeFile(path("p.xbi"), filler(40000, 3));
        const std::string hidden = path(exchange ? temporaryName("p.xbi") : olderName("p.xbi"));
        if (!exchange)
            armFault(Call::RenameFlags, "", EINVAL);
        // Bound to the hidden file's path, so the unlink that fails is the one of the older file.
        armFault(Call::Unlink, hidden, EIO);
        const RunOutcome outcome = ExtractionRun({1, 0, package, path("p.xbi"), ""}, {});
        clearFaults();
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        // Exactly one warning, and an ASSERT, since the next check reads the first element.
        ASSERT_EQ(outcome.warnings.size(), 1u);
        EXPECT_EQ(rules::warningLine(outcome.warnings[0]),
                  "trovik: \"" + path("p.xbi") + "\": warning: cannot remove the older file \"" + hidden
                      + "\": Input/output error; the next run that writes this output removes it\n");
        EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
        EXPECT_EQ(readFile(hidden), filler(40000, 3));

        // The faults were cleared after the first run, so the way without an exchange has to be
        // chosen again; the unlink now passes.
        if (!exchange)
            armFault(Call::RenameFlags, "", EINVAL);
        const RunOutcome next = ExtractionRun({1, 0, package, path("p.xbi"), ""}, {});
        clearFaults();
        ASSERT_EQ(next.exit, RunExit::Success) << windowText(next);
        EXPECT_TRUE(next.warnings.empty());
        EXPECT_FALSE(fs::exists(hidden));
        EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
        // The package, p.xbi and the untouched p.ex_; the older file that this second run replaced
        // is gone as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    }
}

// A run killed between moving the older file aside and renaming the new one in (where there is
// neither an exchange nor a hard link) left the name absent. Every later run that names the
// output puts it back first, whatever that run meets after: a dry run, a failing run. A file
// that someone put under the name since, a run in progress that holds it, and the package
// itself at that hidden name all keep it where it is.
TEST_F(ReplaceOutputs, OlderFileLeftAsideByAKilledRunIsPutBackByTheNextRunThatNamesIt)
{
    const fs::path aside = dir / olderName("p.ex_");
    const std::string putBack = "trovik: \"" + path("p.ex_") + "\": warning: the older file is back under this name from \""
                              + aside.string() + "\", where a run that was killed had left it\n";
    // Makes the state by hand: the older file under its hidden name and nothing under p.ex_.
    const auto killedBetweenTheRenames = [&] { fs::rename(path("p.ex_"), aside); };
    // The order matters. The third run takes p.xbi as its package and needs it without a marker,
    // while the run that succeeds fills p.xbi with a part that begins with the marker, so that one
    // comes last.
    const struct {
        const char* name;
        RunRequest request;
        RunExit exit;
    } runs[] = {
        {"a dry run", [&] { RunRequest r = both(); r.searchOnly = true; return r; }(), RunExit::Success},
        {"a run whose package is missing", {1, 1, path("missing.exe"), path("p.xbi"), path("p.ex_")}, RunExit::Failure},
        {"a run on a file without the marker", {0, 1, path("p.xbi"), "", path("p.ex_")}, RunExit::NotAPackage},
        {"a run that succeeds", both(), RunExit::Success},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Starts each round from the same older file, also after a run that replaced it.
        writeFile(path("p.ex_"), filler(300, 5));
        killedBetweenTheRenames();
        const RunOutcome outcome = ExtractionRun(run.request, {});
        EXPECT_EQ(outcome.exit, run.exit) << windowText(outcome);
        ASSERT_FALSE(outcome.warnings.empty());
        EXPECT_EQ(rules::warningLine(outcome.warnings[0]), putBack);
        EXPECT_FALSE(fs::exists(aside));
        // Only a successful run that is not a dry one goes on to write the SWUP part; after the
        // others the name has the 300 older bytes back.
        EXPECT_EQ(readFile(path("p.ex_")), run.exit == RunExit::Success && !run.request.searchOnly ? swupPart()
                                                                                                   : filler(300, 5));
    }

    // The three blocks below share this state. The first two need p.ex_ absent and leave it so;
    // the last one puts a file there and therefore has to come last.
    writeFile(path("p.ex_"), filler(300, 5));
    killedBetweenTheRenames();
    {
        SCOPED_TRACE("a run in progress holds it");
        const int other = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
        RunRequest dry = both();
        // A dry run writes no output, so a p.ex_ that appeared could only be the older file put
        // back.
        dry.searchOnly = true;
        const RunOutcome outcome = ExtractionRun(dry, {});
        ::close(other);
        EXPECT_TRUE(outcome.warnings.empty());
        EXPECT_FALSE(fs::exists(path("p.ex_")));
    }
    {
        SCOPED_TRACE("the package is at that name");
        // Putting the file back would rename the package away from the path the request gives. The
        // exit is not checked, as only the file's place matters here.
        const RunOutcome outcome = ExtractionRun({0, 1, aside.string(), "", path("p.ex_")}, {});
        EXPECT_TRUE(outcome.warnings.empty());
        EXPECT_FALSE(fs::exists(path("p.ex_")));
        EXPECT_EQ(readFile(aside), filler(300, 5));
    }
    {
        SCOPED_TRACE("someone put a file under the name since");
        writeFile(path("p.ex_"), filler(10, 7));
        RunRequest dry = both();
        dry.searchOnly = true;
        const RunOutcome outcome = ExtractionRun(dry, {});
        EXPECT_TRUE(outcome.warnings.empty());
        EXPECT_EQ(readFile(path("p.ex_")), filler(10, 7));
        // Both files survive: the newer one keeps the name and the older one stays aside, so
        // neither content is lost.
        EXPECT_EQ(readFile(aside), filler(300, 5));
    }
}

TEST_F(ReplaceOutputs, SecondRunOnTheSameOutputMeanwhileIsRefusedAndTheFirstCompletes)
{
    std::optional<RunOutcome> second;
    // The callback runs inside the first run, whose XBI temporary exists and is locked at that
    // moment, so the overlap needs neither threads nor timing.
    const RunOutcome first = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
        // The progress comes more than once in a phase; the check on second keeps the inner run to
        // a single start.
        if (progress.phase == RunPhase::XbiCopy && !second)
            second = ExtractionRun({1, 0, package, path("p.xbi"), ""}, {});
        return true;
    });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->exit, RunExit::Failure);
    EXPECT_EQ(second->error.number, kErrorOutputBusy);
    EXPECT_EQ(first.exit, RunExit::Success) << windowText(first);
    EXPECT_EQ(readFile(path("p.xbi")), xbiPart());
}

// Between the two renames the temporary's name holds the older SWUP file; a run starting then
// must neither remove it nor take it, or the first name could not be put back.
TEST_F(ReplaceOutputs, RunStartingBetweenTheRenamesLeavesTheOlderFileAlone)
{
    std::optional<RunOutcome> second;
    // The callback runs when the rename of p.xbi fails, after p.ex_ has already been replaced. The
    // inner run asks for the SWUP alone, so it meets the very name that holds the older file.
    armRenameFault("p.xbi", EIO, [&] { second = ExtractionRun({0, 1, package, "", path("p.ex_")}, {}); });
    const RunOutcome first = ExtractionRun(both(), {});
    clearFaults();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error.number, kErrorOutputBusy) << windowText(*second);
    EXPECT_EQ(windowText(first), "Error: cannot replace \"" + path("p.xbi") + "\": Input/output error");
    // The older content is back, which shows that the inner run neither removed nor took the file
    // needed for undoing.
    EXPECT_EQ(readFile(path("p.ex_")), filler(300, 5));
    EXPECT_EQ(readFile(path("p.xbi")), filler(40000, 3));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// Makes the file longer while the run has it open. An ASSERT in here ends only this helper, not
// the test that called it.
void appendTo(const std::string& file, const Bytes& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Opened without O_TRUNC, so the file keeps its size and identity and only bytes and times change.
void rewriteAt(const std::string& file, std::int64_t offset, const Bytes& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_F(ReplaceOutputs, PackageThatChangesDuringTheRunReplacesNothing)
{
    const std::string changed = "Error: the package \"" + package + "\" changed during the run; no output was replaced";
    const std::string shorter = "Error: cannot read \"" + package + "\": the file became shorter during the run";
    struct Case {
        const char* name;
        RunPhase phase;
        // Runs once, from the progress callback, in the phase given with it.
        std::function<void()> change;
        std::string message;
    };
    // The package has 29,031 bytes. Cut to 8,500 it ends inside the SWUP part, at 20,000 inside
    // the XBI part, and at 9,010 the SWUP part is whole but only 10 bytes of the marker remain.
    // The rewrite at 100 hits bytes that were copied before the XBI phase, so no later read could
    // notice it.
    const Case cases[] = {
        {"grows during the XBI copy", RunPhase::XbiCopy, [&] { appendTo(package, filler(5000, 2)); }, changed},
        {"grows during the SWUP copy", RunPhase::SwupCopy, [&] { appendTo(package, filler(5000, 2)); }, changed},
        {"shrinks during the SWUP copy", RunPhase::SwupCopy, [&] { fs::resize_file(package, 8500); }, shorter},
        {"shrinks during the XBI copy", RunPhase::XbiCopy, [&] { fs::resize_file(package, 20000); }, shorter},
        {"shrinks into its marker during the SWUP copy", RunPhase::SwupCopy, [&] { fs::resize_file(package, 9000 + 10); },
         shorter},
        {"is rewritten in place", RunPhase::XbiCopy, [&] { rewriteAt(package, 100, filler(10, 6)); }, changed},
        {"is replaced under its name", RunPhase::XbiCopy,
         [&] {
             // The new file has the same bytes, so comparing content or size would find nothing;
             // what changed is the file that the name stands for.
             writeFile(path("p.exe.new"), content);
             fs::rename(path("p.exe.new"), package);
         },
         changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case the full package again, whatever the last one did to it.
        writeFile(package, content);
        const FolderContent before = contentOf(dir.path());
        bool changedOnce = false;
        const RunOutcome outcome = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
            // Without the flag a later call in the same phase would make the change again, and the
            // package would grow by 5,000 bytes each time.
            if (progress.phase == c.phase && !changedOnce) {
                changedOnce = true;
                c.change();
            }
            return true;
        });
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(windowText(outcome), c.message);
        FolderContent after = contentOf(dir.path());
        // The package is left out on both sides because the test itself changed it; the outputs
        // and any leftover remain in the comparison.
        after.erase("p.exe");
        FolderContent expected = before;
        expected.erase("p.exe");
        EXPECT_EQ(after, expected);
    }
}

TEST_F(ReplaceOutputs, NameThatComesToNameThePackageIsNeverReplaced)
{
    const std::string refused = "Error: the XBI file \"" + path("p.xbi") + "\" is the package \"" + package + "\" itself";
    // The link appears at two points, so a single comparison of names at the start of the run
    // would not be enough.
    for (const RunPhase phase : {RunPhase::Search, RunPhase::XbiCopy}) {
        SCOPED_TRACE(phase == RunPhase::Search ? "during the search" : "during the XBI copy");
        writeFile(path("p.xbi"), filler(40000, 3));
        bool linked = false;
        const RunOutcome outcome = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
            if (progress.phase == phase && !linked) {
                linked = true;
                fs::remove(path("p.xbi"));
                // An output that is a symlink has its target replaced, so following this one would
                // overwrite the package.
                fs::create_symlink(package, path("p.xbi"));
            }
            return true;
        });
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(windowText(outcome), refused);
        EXPECT_EQ(outcome.error.number, kErrorOutputClash);
        EXPECT_EQ(readFile(package), content);
        EXPECT_TRUE(fs::is_symlink(path("p.xbi")));
        EXPECT_EQ(readFile(path("p.ex_")), filler(300, 5));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
        // Removes the link and not its target. Left in place, it would lead the next round's
        // writeFile straight into the package.
        fs::remove(path("p.xbi"));
    }
}

TEST_F(ReplaceOutputs, OutputThatBecomesAFolderDuringTheRunIsNotReplaced)
{
    const RunOutcome outcome = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
        // The test for a folder also keeps this to one time, since later calls find the folder
        // already there.
        if (progress.phase == RunPhase::XbiCopy && !fs::is_directory(path("p.xbi"))) {
            fs::remove(path("p.xbi"));
            fs::create_directory(path("p.xbi"));
        }
        return true;
    });
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot replace \"" + path("p.xbi") + "\": it is no longer a plain file");
    // The new content must not have been moved into the folder under some name either.
    EXPECT_TRUE(fs::is_empty(path("p.xbi")));
    EXPECT_EQ(readFile(path("p.ex_")), filler(300, 5));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST_F(ReplaceOutputs, PackageOnABlockDeviceSplits)
{
    const std::string image = path("image.bin");
    // 9,000 + 31 + 56,505 bytes make exactly 64 KiB. A loop device offers whole 512-byte sectors,
    // here 128, so the device ends where the image ends and the XBI part can be compared to its
    // last byte.
    Bytes bytes = concat({filler(9000), marker(), filler((64 << 10) - 9031, 8)});
    writeFile(image, bytes);
    std::string device;
    // losetup prints the name of the device it took. If it fails, nothing is printed, the name
    // stays empty and the test is skipped.
    if (FILE* loop = ::popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, loop) != nullptr)
            device = std::string(line, std::strcspn(line, "\n"));
        ::pclose(loop);
    }
    if (device.empty())
        GTEST_SKIP() << "no loop device (losetup needs root)";
    // Detaches also when an ASSERT leaves the test early, so no loop device stays bound to a
    // deleted image.
    struct Detach {
        std::string device;
        ~Detach()
        {
            // ADD_FAILURE and not an ASSERT, which returns from the function and cannot be used in
            // a destructor.
            if (std::system(("losetup -d " + device).c_str()) != 0)
                ADD_FAILURE() << "cannot detach " << device;
        }
    } detach{device};

    // For a block device stat gives a size of 0, so the run has to learn its length in another way
    // for the XBI part to be complete.
    const RunOutcome outcome = ExtractionRun({1, 1, device, path("p.xbi"), path("p.ex_")}, {});
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(readFile(path("p.xbi")), slice(bytes, 9000, bytes.size()));
    EXPECT_EQ(readFile(path("p.ex_")), slice(bytes, 0, 9000));
}

// A character device is no file: /dev/zero would be searched without end, /dev/null found empty.
// It is refused at once.
TEST_F(ReplaceOutputs, CharacterDevicePackageIsRefusedBeforeAnyOutputIsTouched)
{
    const std::string device = "it is a character device, not a file or a disk";
    const struct {
        std::string package;
        int number;
        std::string reason;
    } cases[] = {
        {"/dev/zero", kErrorPackageIsDevice, device},
        {"/dev/urandom", kErrorPackageIsDevice, device},
        {"/dev/null", kErrorPackageIsDevice, device},
    };
    // One snapshot serves all devices, as a refused run must not touch the folder.
    const FolderContent before = contentOf(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const RunOutcome outcome = ExtractionRun({1, 1, c.package, path("p.xbi"), path("p.ex_")}, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.error.number, c.number);
        EXPECT_EQ(windowText(outcome), "Error: cannot split \"" + c.package + "\": " + c.reason);
        EXPECT_EQ(contentOf(dir.path()), before);
    }
}

// What a program started during a run (a browser opened from a link) has open.
std::string descriptorsOfAChild()
{
    int out[2];
    // Both ends close on exec, so the pipe itself adds nothing to the list the child prints.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not carry close-on-exec, so the child keeps its standard output
    // though the original end closes.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char ls[] = "ls";
    char longFormat[] = "-l";
    char fds[] = "/proc/self/fd/";
    char* argv[] = {ls, longFormat, fds, nullptr};
    pid_t pid = 0;
    // environ hands the child this process's environment.
    EXPECT_EQ(::posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string listing;
    char buffer[4096];
    // Ends at end of file, which comes only when no write end is open any more; that is why this
    // process closed its own before reading.
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        listing.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    // Waiting collects the ended child, which would otherwise stay as a zombie. The status itself
    // is not used.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return listing;
}

TEST_F(ReplaceOutputs, ChildStartedDuringARunInheritsNoDescriptorOfIt)
{
    std::string listing;
    const RunOutcome outcome = extractionRunWithProgress(both(), [&](const RunProgress& progress) {
        // The child starts in mid-copy, while the run has files of the folder open; an empty
        // listing marks that it has not started yet.
        if (progress.phase == RunPhase::XbiCopy && listing.empty())
            listing = descriptorsOfAChild();
        return true;
    });
    ASSERT_EQ(outcome.exit, RunExit::Success);
    ASSERT_NE(listing.find("/proc/"), std::string::npos) << listing; // the folder ls reads is there
    // ls -l shows the file behind each descriptor, so an inherited package or temporary would show
    // up with the folder's path.
    EXPECT_EQ(listing.find(dir.path().string()), std::string::npos) << listing;
}

} // namespace
} // namespace trovik::test
