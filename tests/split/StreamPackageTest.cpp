// SPDX-License-Identifier: GPL-3.0-or-later
// A package read once: standard input, or a pipe named by a path. The SWUP part is written while
// the marker is sought, the XBI part from what the search read past it on; the outputs are as
// safe as for a file.
#include "SplitTestSupport.h"

#include <ErrorText.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <pty.h>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Bytes fed into a pipe from a thread of its own, as the program before it in a pipeline would.
// A run that stops reading early ends the feed: the writer meets a closed pipe.
class PipeFeed {
public:
    explicit PipeFeed(Bytes bytes)
    {
        EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t put = ::write(ends_[1], bytes.data() + done, bytes.size() - done);
                if (put <= 0)
                    break;
                done += static_cast<std::size_t>(put);
            }
            ::close(ends_[1]);
        });
    }
    ~PipeFeed()
    {
        ::close(ends_[0]);
        writer_.join();
    }
    int readEnd() const { return ends_[0]; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(ends_[0]); }

private:
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

// One of this process's standard descriptors pointed elsewhere for the test, and back after.
class Redirected {
public:
    Redirected(int standard, int to) : standard_(standard), saved_(::dup(standard)) { ::dup2(to, standard); }
    ~Redirected()
    {
        ::dup2(saved_, standard_);
        ::close(saved_);
    }

private:
    int standard_;
    int saved_;
};

class StreamPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(path("p.xbi"), filler(40000, 3));
        writeFile(path("p.ex_"), filler(300, 5));
        before = contentOf(dir.path());
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }

    TempDir dir;
    FolderContent before;
};

// The marker around the end of the first search window (8,192 bytes at the window's steps, 1 MiB
// at a front end's long ones, where the SWUP part is written on a second thread): no SWUP byte
// may be the marker's first, and no XBI byte may be lost with the window that held it.
TEST_F(StreamPackage, SplitsAtTheFirstMarkerWhereverTheWindowsEnd)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    struct Case {
        std::size_t markerAt;
        std::size_t after;
        std::size_t stepLength;
        bool standardInput;
    } const cases[] = {
        {0, 100, kBlockLength, false},
        {8161, 20000, kBlockLength, false},  // the marker's last byte is the window's last
        {8162, 20000, kBlockLength, true},   // straddling: found in the second window
        {8180, 31, kBlockLength, false},
        {8191, 8192, kBlockLength, true},
        {8192, 0, kBlockLength, false},      // the package ends with the marker
        {20000, 70000, kBlockLength, true},
        {kMiB - 15, 3 * kMiB, kMiB, true},   // straddling a long window, the SWUP part written behind
        {5 * kMiB, 100, kMiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "marker at " << c.markerAt << ", step " << c.stepLength
                                        << (c.standardInput ? ", standard input" : ", a pipe by its name"));
        // A second marker behind the first belongs to the XBI part.
        const Bytes content = concat({filler(c.markerAt, 7), marker(), filler(c.after, 8), marker(), filler(9)});
        PipeFeed feed(content);
        RunRequest request{1, 1, c.standardInput ? kStandardStreamName : feed.path(), path("p.xbi"), path("p.ex_")};
        request.packageFromStandardInput = c.standardInput;
        request.stepLength = c.stepLength;
        std::optional<Redirected> input;
        if (c.standardInput)
            input.emplace(STDIN_FILENO, feed.readEnd());
        const RunOutcome outcome = extractionRunWithProgress(request, {});
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(outcome.markerOffset, static_cast<std::int64_t>(c.markerAt));
        EXPECT_EQ(outcome.packageLength, static_cast<std::int64_t>(content.size()));
        EXPECT_EQ(readFile(path("p.ex_")), slice(content, 0, c.markerAt));
        EXPECT_EQ(readFile(path("p.xbi")), slice(content, c.markerAt, content.size()));
        EXPECT_EQ(contentOf(dir.path()).size(), before.size()) << "a temporary or an older file is left";
    }
}

// No marker, a SWUP output that a package read once cannot fill, a terminal: every name keeps
// what it held, and nothing is left beside them.
TEST_F(StreamPackage, RefusalsLeaveEveryNameAsItWas)
{
    {
        PipeFeed feed(filler(300000, 4));
        Redirected input(STDIN_FILENO, feed.readEnd());
        RunRequest request{1, 1, kStandardStreamName, path("p.xbi"), path("p.ex_")};
        request.packageFromStandardInput = true;
        request.stepLength = std::size_t(1) << 20;
        const RunOutcome outcome = ExtractionRun(request, {});
        EXPECT_EQ(outcome.exit, RunExit::NotAPackage);
        EXPECT_EQ(windowText(outcome), "Error: This is not a Siemens Flash Package.");
        EXPECT_EQ(contentOf(dir.path()), before);
    }
    {
        PipeFeed feed(concat({filler(100), marker()}));
        const RunOutcome outcome = ExtractionRun({1, 1, feed.path(), path("p.xbi"), "/dev/null"}, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.error.number, kErrorSwupNotAside);
        EXPECT_EQ(windowText(outcome),
                  "Error: cannot split \"/dev/null\": the package is read once, while the marker is sought, and only a "
                  "file can take the SWUP part before the marker is found");
        EXPECT_EQ(contentOf(dir.path()), before);
    }
    {
        int terminal = -1;
        int side = -1;
        ASSERT_EQ(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
        const RunOutcome outcome = [&] {
            Redirected input(STDIN_FILENO, side);
            RunRequest request{1, 1, kStandardStreamName, path("p.xbi"), path("p.ex_")};
            request.packageFromStandardInput = true;
            return ExtractionRun(request, {});
        }();
        ::close(side);
        ::close(terminal);
        EXPECT_EQ(outcome.error.number, kErrorPackageIsTerminal);
        EXPECT_EQ(windowText(outcome), "Error: cannot split \"-\": it is a terminal; give the package through a "
                                       "pipe or as a file");
        EXPECT_EQ(contentOf(dir.path()), before);
    }
}

// A named pipe that no program writes to has ended before its first byte: no package.
TEST_F(StreamPackage, NamedPipeWithoutAWriterIsAnEmptyPackage)
{
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const RunOutcome outcome = ExtractionRun({1, 1, pipe, path("p.xbi"), path("p.ex_")}, {});
    EXPECT_EQ(outcome.exit, RunExit::NotAPackage);
    fs::remove(pipe);
    EXPECT_EQ(contentOf(dir.path()), before);
}

// The XBI part on standard output: its bytes whole, from a file or from standard input; never
// into the package or the SWUP output's file; and a failure there is told as one that standard
// output has seen part of.
TEST_F(StreamPackage, XbiPartOnStandardOutput)
{
    const Bytes content = concat({filler(30000, 2), marker(), filler(50000, 6)});
    writeFile(path("q.exe"), content);
    for (const bool fromStandardInput : {false, true}) {
        SCOPED_TRACE(fromStandardInput ? "standard input" : "a file");
        const std::string received = path("received");
        const int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        const int in = ::open(path("q.exe").c_str(), O_RDONLY | O_CLOEXEC);
        RunRequest request{1, 1, fromStandardInput ? kStandardStreamName : path("q.exe"), kStandardStreamName,
                           path("q.ex_")};
        request.packageFromStandardInput = fromStandardInput;
        request.xbiToStandardOutput = true;
        RunOutcome outcome;
        {
            Redirected output(STDOUT_FILENO, out);
            Redirected input(STDIN_FILENO, in);
            outcome = ExtractionRun(request, {});
        }
        ::close(out);
        ::close(in);
        ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(readFile(received), slice(content, 30000, content.size()));
        EXPECT_EQ(readFile(path("q.ex_")), slice(content, 0, 30000));
        fs::remove(received);
        fs::remove(path("q.ex_"));
    }

    const FolderContent held = contentOf(dir.path());
    struct Case {
        const char* name;
        std::string output;
        int flags;
        int number;
        bool written;
    } const cases[] = {
        {"the package, appended to", path("q.exe"), O_WRONLY | O_APPEND, kErrorOutputClash, false},
        {"the SWUP output's file", path("p.ex_"), O_WRONLY | O_APPEND, kErrorOutputClash, false},
        {"a full disk", "/dev/full", O_WRONLY, ENOSPC, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int out = ::open(c.output.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(out, 0);
        RunRequest request{1, 1, path("q.exe"), kStandardStreamName, path("p.ex_")};
        request.xbiToStandardOutput = true;
        RunOutcome outcome;
        {
            Redirected output(STDOUT_FILENO, out);
            outcome = ExtractionRun(request, {});
        }
        ::close(out);
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.error.number, c.number) << windowText(outcome);
        EXPECT_EQ(outcome.standardOutputWritten, c.written);
        EXPECT_EQ(contentOf(dir.path()), held);
    }
}

} // namespace
} // namespace trovik::test
