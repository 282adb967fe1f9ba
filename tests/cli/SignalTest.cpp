// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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

int statusOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return statusOf(status);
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
    // whose master side it returns there), the given signal ignored from the start.
    pid_t start(int& errorFd, int ignored = 0) const
    {
        std::vector<std::string> args = arguments();
        std::vector<char*> argv;
        for (std::string& argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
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
        const fs::path temporary = dir / temporaryNameFor("big.xbi");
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
    EXPECT_EQ(waitForExit(pid), 128 + signal);
    EXPECT_EQ(said, std::string("trovik-split: interrupted by SIG") + sigabbrev_np(signal) + "\n");
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(readFile(swup), olderSwup);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedBy, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(Interrupted, KilledRunLeavesTheOlderContentAndTheNextRunCleansUp)
{
    int errors = 0;
    const pid_t pid = start(errors);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTheXbiCopy());
    ::kill(pid, SIGKILL);
    EXPECT_EQ(waitForExit(pid), 128 + SIGKILL);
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
    EXPECT_EQ(waitForExit(next), 0);
    EXPECT_EQ(readFile(xbi), concat({marker(), filler(50)}));
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

TEST_F(Interrupted, SignalIgnoredAtTheStartStaysIgnored)
{
    int errors = 0;
    const pid_t pid = start(errors, SIGHUP);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForTheXbiCopy());
    ::kill(pid, SIGHUP);
    std::this_thread::sleep_for(300ms);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended with " << statusOf(status);
    ::kill(pid, SIGTERM);
    readToEnd(errors);
    ::close(errors);
    EXPECT_EQ(waitForExit(pid), 128 + SIGTERM);
    EXPECT_EQ(readFile(xbi), olderXbi);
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
    EXPECT_EQ(waitForExit(pid), 128 + SIGINT);
    const std::string ending = "\r\033[Ktrovik-split: interrupted by SIGINT\r\n";
    ASSERT_GE(shown.size(), ending.size());
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending);
    EXPECT_EQ(readFile(xbi), olderXbi);
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"big.exe", "big.xbi", "big.ex_"}));
}

} // namespace
} // namespace trovik::test
