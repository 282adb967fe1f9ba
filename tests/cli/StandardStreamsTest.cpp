// SPDX-License-Identifier: GPL-3.0-or-later
// trovik-split with "-": the package from standard input, read once through a pipe, and
// "--xbi -", the XBI part on standard output with nothing else there.
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// How standard output is given: a pipe read to its end, a pipe whose reader has gone, or a file.
struct Output {
    enum class Kind { Pipe, ClosedPipe, File } kind = Kind::Pipe;
    std::string file = {};
};

// Runs trovik-split in folder with the input fed into its standard input through a pipe by a
// thread of the test, as the program before it in a pipeline would.
ToolResult runFed(std::vector<std::string> arguments, const Bytes& input, const fs::path& folder,
                  const Output& output = {})
{
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    if (output.kind == Output::Kind::File)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file.c_str(), O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv = toolArgv(arguments);
    Environment environment("C.UTF-8");
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, TROVIK_SPLIT_EXE, &actions, nullptr, argv.data(), environment.pointers.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int end : {in[0], out[1], err[1]})
        ::close(end);
    if (output.kind == Output::Kind::ClosedPipe)
        ::close(out[0]);
    std::thread writer([&input, end = in[1]] {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (std::size_t done = 0; done < input.size();) {
            const ssize_t put = ::write(end, input.data() + done, input.size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        ::close(end);
    });
    ToolResult result;
    std::thread errors([&] { result.err = readToEnd(err[0]); });
    if (output.kind != Output::Kind::ClosedPipe) {
        result.out = readToEnd(out[0]);
        ::close(out[0]);
    }
    errors.join();
    ::close(err[0]);
    result.status = waitFor(pid);
    writer.join();
    return result;
}

using Files = std::map<std::string, std::string>;

Files filesIn(const fs::path& root)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = text(readFile(entry.path()));
    }
    return files;
}

class StandardStreams : public ::testing::Test {
protected:
    static constexpr std::size_t kMarkerAt = 10000;
    void SetUp() override
    {
        writeFile(dir / "a.exe", package);
        writeFile(dir / "old.xbi", filler(500, 3));
        writeFile(dir / "old.ex_", filler(300, 4));
    }

    TempDir dir;
    // Long enough to fill a pipe many times over, and more than one search window.
    const Bytes package = concat({filler(kMarkerAt, 1), marker(), filler((std::size_t(1) << 20) + 17, 2)});
    const std::string xbiPart = text(Bytes(package.begin() + kMarkerAt, package.end()));
    const std::string swupPart = text(Bytes(package.begin(), package.begin() + kMarkerAt));
};

TEST_F(StandardStreams, PackageFromAPipeAndXbiPartIntoOne)
{
    const std::string length = std::to_string(xbiPart.size());
    const struct {
        std::vector<std::string> arguments;
        Bytes input;
        int status;
        std::string out;
        std::string err;
        Files written;
    } cases[] = {
        {{"-v", "--xbi", "old.xbi", "--swup", "old.ex_", "-"}, package, 0,
         "-: marker at 10000; wrote XBI old.xbi (" + length + " bytes); wrote SWUP old.ex_ (10000 bytes)\n", "",
         {{"old.xbi", xbiPart}, {"old.ex_", swupPart}}},
        // no marker: every name keeps what it held, and nothing is left beside them
        {{"--xbi", "old.xbi", "--swup", "old.ex_", "-"}, filler((1 << 20) + 5000, 5), 1, "",
         "trovik-split: -: This is not a Siemens Flash Package.\n", {}},
        {{"--no-xbi", "-"}, filler(100, 5), 1, "", "trovik-split: -: This is not a Siemens Flash Package.\n", {}},
        {{"-n", "-v", "--xbi", "new.xbi", "-"}, package, 0,
         "-: marker at 10000; would write XBI new.xbi (" + length + " bytes)\n", "", {}},
        // the XBI part alone on standard output, the verbose line on standard error
        {{"-v", "--xbi", "-", "--swup", "up.exe", "-"}, package, 0, xbiPart,
         "-: marker at 10000; wrote XBI - (" + length + " bytes); wrote SWUP up.exe (10000 bytes)\n",
         {{"up.exe", swupPart}}},
        {{"--xbi=-", "a.exe"}, {}, 0, xbiPart, "", {}},
        {{"--xbi", "-", "-"}, filler(100, 5), 1, "", "trovik-split: -: This is not a Siemens Flash Package.\n", {}},
        // what needs a name, or could read standard input twice
        {{"-"}, package, 2, "",
         "trovik-split: -: standard input gives no name to make an XBI name from; give one with '--xbi'\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        {{"-C", ".", "-"}, package, 2, "",
         "trovik-split: -: standard input gives no name to make an XBI name from; give one with '--xbi'\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        {{"--no-xbi", "-", "-"}, package, 2, "",
         "trovik-split: '-' (standard input) is given twice; it can be read once\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        {{"--swup", "-", "a.exe"}, {}, 2, "",
         "trovik-split: option '--swup' names a file; only '--xbi' can write to standard output ('-')\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        // standard output carries the XBI part alone
        {{"--json", "--xbi", "-", "a.exe"}, {}, 2, "",
         "trovik-split: option '--json' prints on standard output, which '--xbi -' gives to the XBI part\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        {{"--sha256", "--xbi", "-", "a.exe"}, {}, 2, "",
         "trovik-split: option '--sha256' prints on standard output, which '--xbi -' gives to the XBI part\n"
         "Try 'trovik-split --help' for more information.\n", {}},
        {{"--xbi", "new.xbi", "--swup", "/dev/null", "-"}, package, 2, "",
         "trovik-split: /dev/null: the package is read once, while the marker is sought, and only a file can "
         "take the SWUP part before the marker is found\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        Files expected = filesIn(dir.path());
        for (const auto& [name, content] : c.written)
            expected[name] = content;
        const ToolResult result = runFed(c.arguments, c.input, dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.out == c.out) << "standard output: " << result.out.size() << " bytes, not "
                                         << c.out.size();
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(filesIn(dir.path()), expected);
        fs::remove(dir / "up.exe");
    }
}

// Once part of the XBI part has gone to standard output, a failure says so in the exit status;
// the SWUP output's name keeps what it held either way.
TEST_F(StandardStreams, FailureAfterStandardOutputTookBytesHasAStatusOfItsOwn)
{
    const Files before = filesIn(dir.path());
    const ToolResult gone = runFed({"--xbi", "-", "--swup", "old.ex_", "-"}, package, dir.path(),
                                   Output{Output::Kind::ClosedPipe});
    EXPECT_EQ(gone.status, 3);
    EXPECT_EQ(gone.err, "trovik-split: -: Broken pipe\n");
    EXPECT_EQ(filesIn(dir.path()), before);

    const ToolResult full = runFed({"--xbi", "-", "--swup", "old.ex_", "a.exe"}, {}, dir.path(),
                                   Output{Output::Kind::File, "/dev/full"});
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.err, "trovik-split: -: No space left on device\n");
    EXPECT_EQ(filesIn(dir.path()), before);

    // Refused before a byte went: an ordinary failure.
    const ToolResult into = runFed({"--xbi", "-", "a.exe"}, {}, dir.path(),
                                   Output{Output::Kind::File, (dir / "a.exe").string()});
    EXPECT_EQ(into.status, 2);
    EXPECT_EQ(into.err, "trovik-split: -: it is the package 'a.exe' itself\n");
    EXPECT_EQ(filesIn(dir.path()), before);
}

// Standard input on a terminal would wait for a package to be typed: refused at once.
TEST_F(StandardStreams, TerminalOnStandardInputIsRefused)
{
    int terminal = -1;
    std::string program = TROVIK_SPLIT_EXE;
    std::vector<std::string> words{program, "--xbi", "t.xbi", "-"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0)
            ::_exit(127);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execv(TROVIK_SPLIT_EXE, argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string said = readToEnd(terminal);
    ::close(terminal);
    EXPECT_EQ(waitFor(pid), 2);
    EXPECT_NE(said.find("trovik-split: -: it is a terminal; give the package through a pipe or as a file"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(dir / "t.xbi"));
}

} // namespace
} // namespace trovik::test
