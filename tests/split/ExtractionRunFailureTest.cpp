// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitTestSupport.h"
#include "StopRequest.h"
#include "SystemCallFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a package with the marker at 9,000 and checks that it stays as it was and
// that no descriptor is left open, whatever the exit.
class ExtractionRunFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = concat({filler(9000), marker(), filler(20000)});
        package = (dir / "p.exe").string();
        writeFile(package, content);
        descriptorsBefore = openDescriptorCount();
    }
    void TearDown() override
    {
        clearFaults();
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        EXPECT_EQ(readFile(package), content);
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }

    TempDir dir;
    Bytes content;
    std::string package;
    int descriptorsBefore = 0;
};

TEST_F(ExtractionRunFailure, MissingPackageFailsAndCreatesNothing)
{
    const std::string missing = path("missing.exe");
    const RunOutcome outcome = ExtractionRun({1, 1, missing, path("m.xbi"), path("m.ex_")}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot open \"" + missing + "\": No such file or directory");
    EXPECT_EQ(outcome.error.number, ENOENT);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(path("m.xbi")));
}

TEST_F(ExtractionRunFailure, FolderAsPackageIsRefused)
{
    fs::create_directory(dir / "folder");
    const RunOutcome outcome = ExtractionRun({1, 0, path("folder"), path("f.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot open \"" + path("folder") + "\": Is a directory");
    EXPECT_FALSE(fs::exists(path("f.xbi")));
}

TEST_F(ExtractionRunFailure, NamedPipesNeverWaitForTheirOtherEnd)
{
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // Read once, as standard input is; with no one writing to it, it has ended at once.
    RunOutcome outcome = ExtractionRun({1, 0, pipe, path("q.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::NotAPackage);
    EXPECT_FALSE(fs::exists(path("q.xbi")));

    // With nobody reading, there is nowhere to write to.
    outcome = ExtractionRun({1, 0, package, pipe, ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot open \"" + pipe + "\": No such device or address");
}

TEST_F(ExtractionRunFailure, PathWithANulCharacterIsRefused)
{
    const std::string cut = path("p");
    writeFile(cut, content);
    RunOutcome outcome = ExtractionRun({1, 0, cut + std::string(1, '\0') + ".exe", path("n.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.error.number, EINVAL);
    EXPECT_FALSE(fs::exists(path("n.xbi")));

    outcome = ExtractionRun({1, 0, package, cut + std::string(1, '\0') + ".xbi", ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.error.number, EINVAL);
    EXPECT_EQ(readFile(cut), content) << "the name up to the NUL was written to";
}

TEST_F(ExtractionRunFailure, OutputThatIsNoFileIsWrittenDirectly)
{
    RunOutcome outcome = ExtractionRun({1, 0, package, "/dev/full", ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot write \"/dev/full\": No space left on device");
    EXPECT_EQ(outcome.error.number, ENOSPC);

    outcome = ExtractionRun({1, 1, package, path("p.xbi"), "/dev/full"}, {});
    EXPECT_EQ(windowText(outcome), "Error: cannot write \"/dev/full\": No space left on device");
    EXPECT_FALSE(fs::exists(path("p.xbi"))) << "a failed run adds no file";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_EQ(ExtractionRun({1, 1, package, "/dev/null", "/dev/zero"}, {}).exit, RunExit::Success);

    // A named pipe with a reader, a pipe reached as /dev/stdout would be, and a terminal receive
    // the part as it is written.
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int namedReader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    int terminal = -1;
    int terminalSide = -1;
    ASSERT_EQ(::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr), 0);
    termios raw {};
    ::tcgetattr(terminalSide, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminalSide, TCSANOW, &raw);
    const struct {
        std::string output;
        int reader;
    } outputs[] = {{pipe, namedReader},
                   {"/proc/self/fd/" + std::to_string(ends[1]), ends[0]},
                   {::ttyname(terminalSide), terminal}};
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.output);
        // A terminal holds less than a part: its reader must keep up while the run writes.
        Bytes received;
        std::thread reader([&] {
            Bytes buffer(content.size());
            for (pollfd ready{o.reader, POLLIN, 0}; received.size() < 20031 && ::poll(&ready, 1, 5000) > 0;) {
                const ssize_t got = ::read(o.reader, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                received.insert(received.end(), buffer.begin(), buffer.begin() + got);
            }
        });
        outcome = ExtractionRun({1, 0, package, o.output, ""}, {});
        reader.join();
        EXPECT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(received, slice(content, 9000, content.size()));
    }
    for (const int fd : {namedReader, ends[0], ends[1], terminal, terminalSide})
        ::close(fd);
    EXPECT_FALSE(fs::exists(path("pipe.part")));
}

TEST_F(ExtractionRunFailure, ReadFailingInTheSearchOpensNoOutput)
{
    armFault(Call::Read, "p.exe", EIO, 5000);
    int steps = 0;
    const RunOutcome outcome = ExtractionRun({1, 1, package, path("p.xbi"), path("p.ex_")}, [&] { return ++steps, true; });
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: cannot read \"" + package + "\": Input/output error");
    EXPECT_EQ(outcome.error.number, EIO);
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(fs::exists(path("p.xbi")));
    EXPECT_FALSE(fs::exists(path("p.ex_")));
}

// A stopped run leaves the names as they were. The command line removes what it wrote; the window
// keeps it in "<output>.part", as far as the run came: the search has written the SWUP part by
// the time its copy steps begin, and a stop in the search keeps nothing.
TEST_F(ExtractionRunFailure, StopAfterAnyStepClosesEverythingAndLeavesTheNames)
{
    struct {
        const char* name;
        RunPhase phase;
        std::int64_t at;
        std::int64_t xbiPart; // -1: no .part file
        std::int64_t swupPart;
    } const cases[] = {
        {"in the search", RunPhase::Search, 8192, -1, -1},
        {"in the SWUP copy", RunPhase::SwupCopy, 8192, 0, 9000},
        {"after the SWUP copy", RunPhase::SwupCopy, 9000, 0, 9000},
        {"in the XBI copy", RunPhase::XbiCopy, 8192, 8192, 9000},
        {"at the last XBI block", RunPhase::XbiCopy, 20031, 20031, 9000},
    };
    const auto sizeOf = [&](const char* name) {
        return fs::exists(path(name)) ? std::int64_t(fs::file_size(path(name))) : -1;
    };
    writeFile(path("p.xbi"), filler(50, 3));
    for (const bool keepPart : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (keepPart ? ", keeping the parts" : ""));
            fs::remove(path("p.xbi.part"));
            fs::remove(path("p.ex_.part"));
            int stepsAfterStop = 0;
            bool stoppedOnce = false;
            RunRequest request{1, 1, package, path("p.xbi"), path("p.ex_")};
            request.keepPartOnStop = keepPart;
            const RunOutcome outcome = extractionRunWithProgress(request, [&](const RunProgress& progress) {
                if (stoppedOnce)
                    ++stepsAfterStop;
                stoppedOnce = stoppedOnce || (progress.phase == c.phase && progress.done == c.at);
                return !stoppedOnce;
            });
            EXPECT_EQ(outcome.exit, RunExit::Stopped);
            EXPECT_EQ(windowText(outcome), "");
            EXPECT_EQ(stepsAfterStop, 0);
            EXPECT_EQ(readFile(path("p.xbi")), filler(50, 3));
            EXPECT_FALSE(fs::exists(path("p.ex_")));
            EXPECT_EQ(sizeOf("p.xbi.part"), keepPart ? c.xbiPart : -1);
            EXPECT_EQ(sizeOf("p.ex_.part"), keepPart ? c.swupPart : -1);
            if (keepPart && c.xbiPart > 0) {
                EXPECT_EQ(readFile(path("p.xbi.part")), slice(content, 9000, 9000 + std::size_t(c.xbiPart)));
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      2 + (keepPart && c.xbiPart >= 0) + (keepPart && c.swupPart >= 0))
                << "a temporary is left";
        }
    }
}

// The sync's steps, down to the one before each rename, still stop the run with both names as
// they were (a stop before the second rename puts the first name back); the window's parts are
// then whole.
TEST_F(ExtractionRunFailure, StopInTheSyncOrBeforeEitherRenameLeavesEveryName)
{
    writeFile(path("p.xbi"), filler(50, 3));
    writeFile(path("p.ex_"), filler(70, 4));
    RunRequest both{1, 1, package, path("p.xbi"), path("p.ex_")};
    // Waiting in place, the sync's steps are the ones it takes between its waits, the same in
    // every run; waiting aside adds steps as the clock gives them (WaitAsideTest.cpp).
    both.waitAside = false;
    int syncSteps = 0;
    int stepsWithAllOnDisk = 0;
    ASSERT_EQ(extractionRunWithProgress(both, [&](const RunProgress& p) {
                  syncSteps += p.phase == RunPhase::Sync;
                  stepsWithAllOnDisk += p.phase == RunPhase::Sync && p.done == p.total;
                  return true;
              }).exit,
              RunExit::Success);
    // The last slice of the sync, then one step before each rename.
    ASSERT_GE(stepsWithAllOnDisk, 3) << "no step before each rename";
    for (const bool keepPart : {false, true}) {
        for (int stopAt = 0; stopAt < syncSteps; ++stopAt) {
            SCOPED_TRACE(testing::Message() << "stop at sync step " << stopAt << " of " << syncSteps
                                            << (keepPart ? ", keeping the parts" : ""));
            writeFile(path("p.xbi"), filler(50, 3));
            writeFile(path("p.ex_"), filler(70, 4));
            RunRequest request = both;
            request.keepPartOnStop = keepPart;
            int seen = 0;
            const RunOutcome outcome = extractionRunWithProgress(request, [&](const RunProgress& p) {
                return p.phase != RunPhase::Sync || seen++ < stopAt;
            });
            EXPECT_EQ(outcome.exit, RunExit::Stopped);
            EXPECT_EQ(readFile(path("p.xbi")), filler(50, 3));
            EXPECT_EQ(readFile(path("p.ex_")), filler(70, 4));
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(dir.path()))
                names.insert(entry.path().filename().string());
            std::set<std::string> expected{"p.exe", "p.xbi", "p.ex_"};
            if (keepPart)
                expected.insert({"p.xbi.part", "p.ex_.part"});
            EXPECT_EQ(names, expected);
            if (keepPart) {
                EXPECT_EQ(readFile(path("p.xbi.part")), slice(content, 9000, content.size()));
                EXPECT_EQ(readFile(path("p.ex_.part")), slice(content, 0, 9000));
                fs::remove(path("p.xbi.part"));
                fs::remove(path("p.ex_.part"));
            }
        }
    }
}

// The bytes before the marker are read once: the search writes them into the SWUP file as it
// passes them. The package's reads may then add up to its length and the part of the marker's
// window that the XBI copy reads again, no more; a second pass over the SWUP part runs out.
TEST_F(ExtractionRunFailure, BytesBeforeTheMarkerAreReadOnce)
{
    const struct {
        std::size_t markerAt;
        std::size_t stepLength;
        std::size_t window;
    } cases[] = {
        {100000, kBlockLength, kBlockLength},
        {std::size_t(5) << 20, std::size_t(8) << 20, std::size_t(1) << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.markerAt << ", steps of " << c.stepLength);
        content = concat({filler(c.markerAt), marker(), filler(30000)});
        writeFile(package, content);
        armFault(Call::Read, "p.exe", EIO, std::int64_t(content.size() + c.window));
        RunRequest request{1, 1, package, path("p.xbi"), path("p.ex_")};
        request.stepLength = c.stepLength;
        const RunOutcome outcome = ExtractionRun(request, {});
        clearFaults();
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(readFile(path("p.ex_")), slice(content, 0, c.markerAt));
        EXPECT_EQ(readFile(path("p.xbi")), slice(content, c.markerAt, content.size()));
    }
}

// Threads of this process; a run must end every thread it starts.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// With long steps the SWUP part is written on a second thread while the search reads on. A write
// that fails there fails the run, wherever the search has got to meanwhile: reading further, at
// the marker, or at the end of a package without it. A stop meanwhile keeps nothing. Either way
// every name stays as it was, no temporary is left and the thread is gone.
TEST_F(ExtractionRunFailure, SwupWrittenWhileTheSearchReadsOnFailsAndStopsCleanly)
{
    constexpr std::int64_t kWindow = std::int64_t(1) << 20;
    const Bytes late = concat({filler(std::size_t(3 * kWindow + 5)), marker(), filler(30000)});
    const Bytes none = filler(std::size_t(3 * kWindow + 5));
    const struct {
        const char* name;
        const Bytes& package;
        std::int64_t failAfter; // bytes of the SWUP written before the disk is full; -1: stop instead
    } cases[] = {
        {"in the first window", late, 100},
        {"in the second window", late, kWindow + 100},
        {"in the bytes before the marker in its window", late, 3 * kWindow},
        {"in the last window of a package without the marker", none, 2 * kWindow + 100},
        {"stopped at the second window", late, -1},
    };
    writeFile(path("p.ex_"), filler(50, 3));
    const int threadsBefore = threadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(package, c.package);
        const FolderContent before = contentOf(dir.path());
        if (c.failAfter >= 0)
            armFault(Call::Write, "p.ex_", ENOSPC, c.failAfter);
        RunRequest request{0, 1, package, path("p.xbi"), path("p.ex_")};
        request.stepLength = std::size_t(8) << 20;
        int searchSteps = 0;
        const RunOutcome outcome = extractionRunWithProgress(request, [&](const RunProgress& progress) {
            return c.failAfter >= 0 || progress.phase != RunPhase::Search || ++searchSteps < 2;
        });
        clearFaults();
        if (c.failAfter >= 0) {
            EXPECT_EQ(outcome.exit, RunExit::Failure);
            EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + path("p.ex_") + "\": No space left on device");
        } else {
            EXPECT_EQ(outcome.exit, RunExit::Stopped);
        }
        EXPECT_EQ(contentOf(dir.path()), before) << "a name changed, or a temporary is left";
        EXPECT_EQ(threadCount(), threadsBefore);
    }
    writeFile(package, content);
}

// With long steps a hashed XBI part is read in pieces that the writing and the hashing each take
// on a thread of their own, several pieces behind the reading. A write that fails there fails the
// run, and a stop ends it, while pieces read after it are still on their way; either way every
// name stays as it was, no temporary is left and the threads are gone.
TEST_F(ExtractionRunFailure, HashedXbiCopyFailsAndStopsCleanlyWithPiecesOnTheirWay)
{
    constexpr std::int64_t kMiB = std::int64_t(1) << 20;
    const Bytes big = concat({filler(100, 5), marker(), filler(std::size_t(10 * kMiB), 6)});
    const struct {
        const char* name;
        int swup;
        std::int64_t failAfter; // bytes of the XBI written before the disk is full; -1: stop instead
    } cases[] = {
        {"in the second piece", 0, kMiB + 100},
        {"in the second step", 0, 9 * kMiB},
        {"in the second piece, both parts", 1, kMiB + 100},
        {"stopped at the first step of the copy, both parts", 1, -1},
    };
    writeFile(path("p.xbi"), filler(50, 3));
    const int threadsBefore = threadCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(package, big);
        const FolderContent before = contentOf(dir.path());
        if (c.failAfter >= 0)
            armFault(Call::Write, "p.xbi", ENOSPC, c.failAfter);
        RunRequest request{1, c.swup, package, path("p.xbi"), path("p.ex_")};
        request.stepLength = std::size_t(8 * kMiB);
        request.hashParts = true;
        const RunOutcome outcome = extractionRunWithProgress(request, [&](const RunProgress& progress) {
            return c.failAfter >= 0 || progress.phase != RunPhase::XbiCopy;
        });
        clearFaults();
        if (c.failAfter >= 0) {
            EXPECT_EQ(outcome.exit, RunExit::Failure);
            EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + path("p.xbi") + "\": No space left on device");
        } else {
            EXPECT_EQ(outcome.exit, RunExit::Stopped);
        }
        EXPECT_FALSE(outcome.xbiSha256 || outcome.swupSha256);
        EXPECT_EQ(contentOf(dir.path()), before) << "a name changed, or a temporary is left";
        EXPECT_EQ(threadCount(), threadsBefore);
    }
    writeFile(package, content);
}

// A package rewritten in place whose modification time is put back is still a changed package:
// its change time gives it away.
TEST_F(ExtractionRunFailure, PackageRewrittenInPlaceWithItsTimePutBackReplacesNothing)
{
    writeFile(path("p.xbi"), filler(50, 3));
    struct stat before {};
    ASSERT_EQ(::stat(package.c_str(), &before), 0);
    // The file system's clock moves in ticks: wait until a file touched now gets a later change
    // time than the package's, so that the rewrite below gets one too.
    const std::string clock = path("clock");
    writeFile(clock, {});
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);;) {
        ASSERT_EQ(::utimensat(AT_FDCWD, clock.c_str(), nullptr, 0), 0);
        struct stat now {};
        ASSERT_EQ(::stat(clock.c_str(), &now), 0);
        if (now.st_ctim.tv_sec > before.st_ctim.tv_sec
            || (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec > before.st_ctim.tv_nsec))
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the file system's clock does not move";
        std::this_thread::yield();
    }
    fs::remove(clock);
    bool rewritten = false;
    const RunOutcome outcome = extractionRunWithProgress({1, 0, package, path("p.xbi"), ""}, [&](const RunProgress& p) {
        if (p.phase == RunPhase::XbiCopy && !rewritten) {
            rewritten = true;
            const int fd = ::open(package.c_str(), O_WRONLY | O_CLOEXEC);
            const Bytes same = slice(content, 9000 + 100, 9000 + 110); // the same bytes: only the times tell
            EXPECT_EQ(::pwrite(fd, same.data(), same.size(), 9000 + 100), 10);
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            EXPECT_EQ(::futimens(fd, times), 0);
            ::close(fd);
        }
        return true;
    });
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(windowText(outcome), "Error: the package \"" + package + "\" changed during the run; no output was replaced");
    EXPECT_EQ(readFile(path("p.xbi")), filler(50, 3));
    EXPECT_FALSE(fs::exists(path("p.xbi.part")));
}

// A stop asked for by a signal holds for the rest of the process, so each run that meets one runs
// in a child of its own. Waits up to limit for it to end and gives its exit status; one still
// running then is killed and counts as -1.
int exitOfChild(pid_t child, int limitMs)
{
    const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd ended{process, POLLIN, 0};
    const bool done = process >= 0 && ::poll(&ended, 1, limitMs) == 1;
    if (process >= 0)
        ::close(process);
    if (!done)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the child's run ended with, as its exit status: 0 stopped, 1 + the exit otherwise.
int exitStatusFor(const RunOutcome& outcome)
{
    return outcome.exit == RunExit::Stopped ? 0 : 1 + static_cast<int>(outcome.exit);
}

// A signal that asked to stop ends the run at its next step, even when the front end's step
// callback would carry on, and leaves every name as it was.
TEST_F(ExtractionRunFailure, StopRequestEndsTheRunWhateverTheStepSays)
{
    writeFile(path("p.xbi"), filler(50, 3));
    writeFile(path("p.ex_"), filler(70, 4));
    for (const RunPhase phase : {RunPhase::Search, RunPhase::SwupCopy, RunPhase::XbiCopy, RunPhase::Sync}) {
        SCOPED_TRACE(static_cast<int>(phase));
        const FolderContent before = contentOf(dir.path());
        const pid_t child = ::fork();
        if (child == 0) {
            bool asked = false;
            bool steppedOn = false;
            const RunOutcome outcome =
                extractionRunWithProgress({1, 1, package, path("p.xbi"), path("p.ex_")}, [&](const RunProgress& step) {
                    steppedOn = steppedOn || asked;
                    if (step.phase == phase && !asked) {
                        asked = true;
                        requestStop(SIGTERM);
                    }
                    return true;
                });
            ::_exit(steppedOn ? 100 : exitStatusFor(outcome));
        }
        ASSERT_GT(child, 0);
        EXPECT_EQ(exitOfChild(child, 30000), 0) << "100: a step after the stop; 1 + the exit of a run not stopped";
        EXPECT_EQ(contentOf(dir.path()), before);
    }
}

// A signal reaches a read of the package that waits (a stalled network disk) while the SWUP part
// is written on the second thread: the run stops there and removes what it wrote.
TEST_F(ExtractionRunFailure, SignalEndsAPackageReadThatWaitsWhileTheSwupIsWrittenBehind)
{
    const std::string big = path("big.exe");
    writeFile(big, concat({filler(std::size_t(12) << 20), marker(), filler(1000)}));
    writeFile(path("big.ex_"), filler(70, 4));
    const auto names = [this] {
        std::set<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            all.insert(entry.path().filename().string());
        return all;
    };
    const std::set<std::string> before = names();
    int stalled[2];
    ASSERT_EQ(::pipe2(stalled, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        catchStopSignals(requestStop);
        armReadStall("big.exe", std::int64_t(4) << 20, [&] { (void)!::write(stalled[1], "s", 1); });
        RunRequest request{0, 1, big, "", path("big.ex_")};
        request.stepLength = std::size_t(8) << 20; // long steps: the SWUP part is written behind
        ::_exit(exitStatusFor(extractionRunWithProgress(request, {})));
    }
    ASSERT_GT(child, 0);
    ::close(stalled[1]);
    pollfd waiting{stalled[0], POLLIN, 0};
    const bool readWaits = ::poll(&waiting, 1, 30000) == 1;
    ::close(stalled[0]);
    EXPECT_TRUE(readWaits) << "the read never came to wait";
    if (readWaits) {
        const auto threads = std::distance(fs::directory_iterator("/proc/" + std::to_string(child) + "/task"),
                                           fs::directory_iterator());
        EXPECT_EQ(threads, 2) << "no second thread writes the SWUP part";
        ::kill(child, SIGTERM);
    }
    EXPECT_EQ(exitOfChild(child, 10000), 0) << "-1: the run never ended; 1 + the exit of a run not stopped";
    EXPECT_EQ(names(), before);
    EXPECT_EQ(readFile(path("big.ex_")), filler(70, 4));
    fs::remove(big);
    fs::remove(path("big.ex_"));
}

class OutputClash : public ExtractionRunFailure {
protected:
    void expectRefused(const RunRequest& request, const std::string& description)
    {
        const auto before = fs::exists(path("other.bin")) ? readFile(path("other.bin")) : Bytes{};
        const RunOutcome outcome = ExtractionRun(request, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(windowText(outcome), "Error: " + description);
        EXPECT_EQ(outcome.error.number, kErrorOutputClash);
        if (fs::exists(path("other.bin"))) {
            EXPECT_EQ(readFile(path("other.bin")), before);
        }
    }
};

TEST_F(OutputClash, OutputThatIsThePackageItselfIsRefused)
{
    fs::create_symlink(package, dir / "link.exe");
    fs::create_hard_link(package, dir / "hard.exe");
    fs::create_directory(dir / "sub");
    const std::string spellings[] = {package, path("link.exe"), path("hard.exe"), path("sub/../p.exe"),
                                     path("./p.exe")};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        expectRefused({1, 0, package, spelling, ""}, "the XBI file \"" + spelling + "\" is the package \"" + package + "\" itself");
        expectRefused({0, 1, package, "", spelling}, "the SWUP file \"" + spelling + "\" is the package \"" + package + "\" itself");
    }
    // Reached through a symlink the other way round, and through a relative spelling.
    expectRefused({1, 0, path("link.exe"), package, ""},
                  "the XBI file \"" + package + "\" is the package \"" + path("link.exe") + "\" itself");
    const std::string cwd = fs::current_path();
    fs::current_path(dir.path());
    expectRefused({0, 1, "p.exe", "", package}, "the SWUP file \"" + package + "\" is the package \"p.exe\" itself");
    fs::current_path(cwd);
}

TEST_F(OutputClash, TwoOutputsThatAreOneFileAreRefused)
{
    writeFile(path("other.bin"), filler(77));
    fs::create_hard_link(path("other.bin"), dir / "other-hard.bin");
    fs::create_symlink(path("other.bin"), dir / "other-link.bin");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "alias");
    fs::create_symlink(path("real/target.bin"), dir / "dangling.bin");
    struct {
        std::string xbi, swup;
    } const cases[] = {
        {path("other.bin"), path("other.bin")},               // exists, same spelling
        {path("other.bin"), path("other-hard.bin")},          // hard link
        {path("other-link.bin"), path("other.bin")},          // symlink
        {path("new.bin"), path("new.bin")},                   // not there yet
        {path("new.bin"), path("real/../new.bin")},           // not there yet, other spelling
        {path("alias/new.bin"), path("real/new.bin")},        // through a symlinked folder
        {path("dangling.bin"), path("real/target.bin")},      // a symlink whose target is still to be made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xbi + " / " + c.swup);
        expectRefused({1, 1, package, c.xbi, c.swup},
                      "the XBI file \"" + c.xbi + "\" and the SWUP file \"" + c.swup + "\" are the same file");
        EXPECT_FALSE(fs::exists(path("new.bin")));
        EXPECT_FALSE(fs::exists(path("real/target.bin")));
    }
}

TEST_F(OutputClash, SameFileIsFineWhenOneOutputIsOff)
{
    EXPECT_EQ(ExtractionRun({1, 0, package, path("same.bin"), path("same.bin")}, {}).exit, RunExit::Success);
    EXPECT_EQ(ExtractionRun({0, 1, package, package, path("p.ex_")}, {}).exit, RunExit::Success);
    EXPECT_EQ(readFile(path("same.bin")), slice(content, 9000, content.size()));
}

TEST_F(OutputClash, IsCheckedBeforeTheSearch)
{
    writeFile(path("plain.bin"), filler(100));
    const RunOutcome outcome = ExtractionRun({1, 0, path("plain.bin"), path("plain.bin"), ""}, {});
    EXPECT_EQ(outcome.error.number, kErrorOutputClash);
    EXPECT_EQ(readFile(path("plain.bin")), filler(100));
}

} // namespace
} // namespace trovik::test
