// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunNames.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// What a shell tells apart: death by the signal, not an exit with 128 + the signal.
::testing::AssertionResult diedBy(int status, int signal)
{
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (WIFSIGNALED(status) ? "died by signal " : "exited with ")
                                         << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
                                         << ", not by signal " << signal;
}

// Waits up to limit for the child to end; a child still running then is killed, and fails the test.
int statusWithin(pid_t pid, std::chrono::milliseconds limit)
{
    int status = 0;
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "still running after " << limit.count() << " ms";
    ::kill(pid, SIGKILL);
    return rawStatusOf(pid);
}

std::vector<char*> argvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Whether a thread of the process waits in a write to the named pipe: the system call it is in,
// with its first argument, is in /proc/PID/task/TID/syscall ("1 0x5 ..." for a write to
// descriptor 5), and the descriptor's link names the pipe.
bool waitsInAWriteTo(pid_t pid, const fs::path& pipe)
{
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(process / "task", ec)) {
        std::ifstream call(task.path() / "syscall");
        long number = -1;
        std::string fd;
        if (!(call >> number >> fd) || (number != SYS_write && number != SYS_splice))
            continue;
        // splice (file to pipe, inside the kernel) names the descriptor it writes third.
        if (std::string skipped; number == SYS_splice && !(call >> skipped >> fd))
            continue;
        const fs::path written = fs::read_symlink(process / "fd" / std::to_string(std::stol(fd, nullptr, 16)), ec);
        if (!ec && written == pipe)
            return true;
    }
    return false;
}

// The process started as a child of parent and named name (its command), once it runs.
pid_t childNamed(pid_t parent, const std::string& name)
{
    const std::string tid = std::to_string(parent);
    std::ifstream children("/proc/" + tid + "/task/" + tid + "/children");
    for (pid_t child = 0; children >> child;) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string command;
        if (std::getline(comm, command) && command == name)
            return child;
    }
    return 0;
}

// A run that lasts: a sparse package of 4 GiB with the marker at 1 MiB, both outputs on, the
// older outputs beside it.
class Interrupted : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes head = concat({filler(1 << 20), marker()});
        writeFile(package, head);
        fs::resize_file(package, std::uintmax_t(4) << 30);
        writeFile(xbi, olderXbi);
        writeFile(swup, olderSwup);
    }

    std::vector<std::string> arguments() const
    {
        return {TROVIK_SPLIT_EXE, "--xbi", xbi.string(), "--swup", swup.string(), package.string()};
    }

    // Starts trovik-split with standard error on errorFd (or on a new terminal when errorFd is -1,
    // whose master side it returns there), the given signal ignored from the start, with args in
    // place of arguments() and environment added to this program's.
    pid_t start(int& errorFd, int ignored = 0, std::vector<std::string> args = {},
                const std::vector<std::string>& environment = {}) const
    {
        if (args.empty())
            args = arguments();
        std::vector<char*> argv = argvOf(args);
        const bool terminal = errorFd < 0;
        int pipeEnds[2] = {-1, -1};
        if (!terminal && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = terminal ? ::forkpty(&errorFd, nullptr, nullptr, nullptr) : ::fork();
        if (pid == 0) {
            if (ignored != 0)
                ::signal(ignored, SIG_IGN);
            if (!terminal)
                ::dup2(pipeEnds[1], STDERR_FILENO);
            for (const std::string& setting : environment)
                ::putenv(const_cast<char*>(setting.c_str()));
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (!terminal) {
            ::close(pipeEnds[1]);
            errorFd = pipeEnds[0];
        }
        return pid;
    }

    // Waits until the run has written a good deal of the XBI file into its temporary.
    bool waitForTheXbiCopy() const
    {
        const fs::path temporary = dir / temporaryName("big.xbi");
        for (auto waited = 0ms; waited < 60s; waited += 10ms) {
            std::error_code ec;
            if (fs::file_size(temporary, ec) > (std::uintmax_t(1) << 20) && !ec)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    TempDir dir;
    fs::path package = dir / "big.exe";
    fs::path xbi = dir / "big.xbi";
    fs::path swup = dir / "big.ex_";
    Bytes olderXbi = filler(5000, 3);
    Bytes olderSwup = filler(700, 5);
};


class InterruptedBy : public Interrupted, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptedBy, RemovesItsTemporariesLeavesTheNamesAndSaysSo)
{
    const int signal = GetParam();
    int errors = 0;
    const pid_t pid = start(errors);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTheXbiCopy());
    ::kill(pid, signal);
    const std::string said = readToEnd(errors);
    ::close(errors);
    EXPECT_TRUE(diedBy(rawStatusOf(pid), signal));
    EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(signal) + "\n");
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(readFile(swup), olderSwup);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBy, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A signal while the outputs are put on the disk (each wait made slow for the test) stops the
// run there: both names keep what they held, nothing is left beside them.
TEST_P(InterruptedBy, InTheSyncLeavesTheNames)
{
    const int signal = GetParam();
    writeFile(package, concat({filler(1 << 20), marker(), filler(2 << 20)}));
    const fs::path inSync = dir / "in-sync";
    const char* asan = std::getenv("ASAN_OPTIONS");
    int errors = 0;
    const pid_t pid = start(errors, 0, {},
                            {std::string("LD_PRELOAD=") + TROVIK_SLOW_SYNC, "TROVIK_TEST_IN_SYNC=" + inSync.string(),
                             std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
    ASSERT_GT(pid, 0);
    for (auto waited = 0ms; !fs::exists(inSync) && waited < 60s; waited += 5ms)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(inSync));
    ::kill(pid, signal);
    EXPECT_TRUE(diedBy(statusWithin(pid, 10s), signal));
    const std::string said = readToEnd(errors);
    ::close(errors);
    EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(signal) + "\n");
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(readFile(swup), olderSwup);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_", "in-sync"}));
}

// A write to a pipe whose reader has stopped reading waits; a signal ends it, and the run: a
// write that the run filled the pipe with has written part of its bytes when the signal comes, a
// write to a pipe that was full before the run has written nothing yet. The same while the part
// is hashed, whose writes to a pipe stay on the thread that the signal reaches.
TEST_P(InterruptedBy, WhileAWriteToAStalledPipeWaits)
{
    const int signal = GetParam();
    for (const auto& [fullBeforeTheRun, hashed] : {std::pair{false, false}, std::pair{true, false},
                                                   std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(fullBeforeTheRun ? "the pipe full before the run" : "the pipe filled by the run");
        SCOPED_TRACE(hashed ? "with --sha256" : "without --sha256");
        const fs::path fifo = dir / "reader";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // opened, never read
        ASSERT_GE(reader, 0);
        const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
        if (fullBeforeTheRun) {
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(writer, 0);
            const std::string block(4096, 'x');
            while (::write(writer, block.data(), block.size()) > 0) {
            }
            ::close(writer);
        }
        int errors = 0;
        std::vector<std::string> arguments{TROVIK_SPLIT_EXE, "--xbi", fifo.string(), package.string()};
        if (hashed)
            arguments.insert(arguments.begin() + 1, "--sha256");
        const pid_t pid = start(errors, 0, arguments);
        ASSERT_GT(pid, 0);
        int queued = 0;
        for (auto waited = 0ms; queued < capacity && waited < 60s; waited += 5ms) {
            std::this_thread::sleep_for(5ms);
            ASSERT_EQ(::ioctl(reader, FIONREAD, &queued), 0);
        }
        ASSERT_EQ(queued, capacity) << "the pipe never filled";
        bool waiting = false;
        for (auto waited = 0ms; !(waiting = waitsInAWriteTo(pid, fifo)) && waited < 60s; waited += 5ms)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(waiting) << "the run never waited in its write to the pipe";
        ::kill(pid, signal);
        EXPECT_TRUE(diedBy(statusWithin(pid, 10s), signal));
        const std::string said = readToEnd(errors);
        ::close(errors);
        ::close(reader);
        EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(signal) + "\n");
        EXPECT_EQ(readFile(xbi), olderXbi);
        fs::remove(fifo);
    }
}

// With the marker at the end, the search writes the SWUP part on a second thread as it goes; a
// signal then still reaches the run, which removes that temporary and dies by the signal.
TEST_P(InterruptedBy, InTheSearchWhileTheSwupIsWritten)
{
    const int signal = GetParam();
    const Bytes tail = marker();
    const int fd = ::open(package.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), (off_t(4) << 30) - off_t(tail.size())), ssize_t(tail.size()));
    ASSERT_EQ(::pwrite(fd, "x", 1, 1 << 20), 1) << "the first marker is spoilt, the last one stays";
    ::close(fd);
    int errors = 0;
    const pid_t pid = start(errors);
    ASSERT_GT(pid, 0);
    const fs::path temporary = dir / temporaryName("big.ex_");
    bool growing = false;
    for (auto waited = 0ms; !growing && waited < 60s; waited += 10ms) {
        std::this_thread::sleep_for(10ms);
        std::error_code ec;
        growing = fs::file_size(temporary, ec) > (std::uintmax_t(8) << 20) && !ec;
    }
    ASSERT_TRUE(growing);
    ::kill(pid, signal);
    EXPECT_TRUE(diedBy(statusWithin(pid, 10s), signal));
    const std::string said = readToEnd(errors);
    ::close(errors);
    EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(signal) + "\n");
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(readFile(swup), olderSwup);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

// Ctrl-C in a shell loop over packages stops the loop, as it does for cp: the shell is told that
// its command died by the signal, and dies by it too.
class ShellLoop : public Interrupted, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShellLoop, StopsAtCtrlC)
{
    const bool split = std::string(GetParam()) == "trovik-split";
    const fs::path started = dir / "started";
    const std::string command = split ? std::string("'") + TROVIK_SPLIT_EXE + "' --xbi '" + xbi.string() + "' '"
                                            + package.string() + "'"
                                      : std::string("cp /dev/zero /dev/null");
    std::vector<std::string> args = {"/bin/bash", "-c",
                                     "for f in one two three; do echo $f >> '" + started.string() + "'; " + command
                                         + "; done"};
    std::vector<char*> argv = argvOf(args);
    const pid_t shell = ::fork();
    if (shell == 0) {
        // A process group of its own, as a terminal's foreground job; SIGINT as a terminal leaves it.
        ::setpgid(0, 0);
        ::signal(SIGINT, SIG_DFL);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(shell, 0);
    ::setpgid(shell, shell);
    for (auto waited = 0ms; !fs::exists(started) && waited < 60s; waited += 5ms)
        std::this_thread::sleep_for(5ms);
    if (split) {
        ASSERT_TRUE(waitForTheXbiCopy());
    } else {
        bool copying = false;
        for (auto waited = 0ms; !(copying = childNamed(shell, "cp") != 0) && waited < 60s; waited += 5ms)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(copying) << "cp never started";
    }
    ::kill(-shell, SIGINT); // what the terminal does on Ctrl-C
    EXPECT_TRUE(diedBy(statusWithin(shell, 30s), SIGINT));
    EXPECT_EQ(readFile(started), Bytes({'o', 'n', 'e', '\n'})) << "the loop went on";
    EXPECT_EQ(readFile(xbi), olderXbi);
}

INSTANTIATE_TEST_SUITE_P(Commands, ShellLoop, ::testing::Values("trovik-split", "cp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "cp" ? std::string("cp") : std::string("trovik_split");
                         });

TEST_F(Interrupted, KilledRunLeavesTheOlderContentAndTheNextRunCleansUp)
{
    int errors = 0;
    const pid_t pid = start(errors);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTheXbiCopy());
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitFor(pid), 128 + SIGKILL);
    ::close(errors);
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(readFile(swup), olderSwup);

    // The next run that writes the same outputs removes what the killed one left.
    const Bytes small = concat({filler(100), marker(), filler(50)});
    writeFile(package, small);
    int again = 0;
    const pid_t next = start(again);
    readToEnd(again);
    ::close(again);
    EXPECT_EQ(waitFor(next), 0);
    EXPECT_EQ(readFile(xbi), concat({marker(), filler(50)}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

TEST_F(Interrupted, SignalIgnoredAtTheStartStaysIgnored)
{
    int errors = 0;
    const pid_t pid = start(errors, SIGHUP);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTheXbiCopy());
    const fs::path temporary = dir / temporaryName("big.xbi");
    const std::uintmax_t atTheSignal = fs::file_size(temporary);
    ::kill(pid, SIGHUP);
    // A caught signal would stop the run at its next step of 8 MiB: three steps on, it went on.
    bool wentOn = false;
    for (auto waited = 0ms; !wentOn && waited < 60s; waited += 5ms) {
        std::this_thread::sleep_for(5ms);
        std::error_code ec;
        wentOn = fs::file_size(temporary, ec) > atTheSignal + (std::uintmax_t(24) << 20) && !ec;
    }
    EXPECT_TRUE(wentOn) << "the XBI copy did not go on after the signal";
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended with " << statusOf(status);
    ::kill(pid, SIGTERM);
    readToEnd(errors);
    ::close(errors);
    EXPECT_EQ(waitFor(pid), 128 + SIGTERM);
    EXPECT_EQ(readFile(xbi), olderXbi);
}

// Whether signal waits to be delivered to the process or one of its threads.
bool isPending(pid_t pid, int signal)
{
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(process / "task", ec)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
                if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)
                    return true;
            }
        }
    }
    return false;
}

// A second signal while the run stops for the first changes nothing: the run ends by the first,
// and says so. The second is sent once the first has been delivered: two signals pending at once
// reach the program in an order of the system's, not in the order they were sent.
TEST_F(Interrupted, SecondSignalInARowLeavesTheFirstOneToEndTheRun)
{
    const std::pair<int, int> pairs[] = {{SIGINT, SIGTERM}, {SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(sigabbrev_np(first)) + " then " + sigabbrev_np(second));
        int errors = 0;
        const pid_t pid = start(errors);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(waitForTheXbiCopy());
        ::kill(pid, first);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (isPending(pid, first) && std::chrono::steady_clock::now() < deadline) {
        }
        ::kill(pid, second);
        EXPECT_TRUE(diedBy(statusWithin(pid, 10s), first));
        const std::string said = readToEnd(errors);
        ::close(errors);
        EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(first) + "\n");
        EXPECT_EQ(readFile(xbi), olderXbi);
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
    }
}

TEST_F(Interrupted, CtrlCClearsTheProgressLine)
{
    int terminal = -1;
    const pid_t pid = start(terminal);
    ASSERT_GT(pid, 0);
    // Read the terminal until the progress line shows the XBI copy, then press Ctrl-C there.
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (shown.find("writing the XBI file") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_NE(shown.find("writing the XBI file"), std::string::npos) << shown;
    const char interrupt = 0x03; // the terminal turns it into SIGINT for its foreground process
    ASSERT_EQ(::write(terminal, &interrupt, 1), 1);
    shown += readToEnd(terminal); // ends with EIO once the tool has closed its side
    ::close(terminal);
    EXPECT_EQ(waitFor(pid), 128 + SIGINT);
    const std::string ending = "\r\033[Ktrovik-split: interrupted by SIGINT\r\n";
    ASSERT_GE(shown.size(), ending.size());
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

} // namespace
} // namespace trovik::test
