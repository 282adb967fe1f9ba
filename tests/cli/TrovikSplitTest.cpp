// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <trovik/Version.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::vector<char*> argvOf(std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(TROVIK_SPLIT_EXE)};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs trovik-split with standard output and standard error on pipes (read one after the other:
// the tool writes little).
ToolResult runTool(std::vector<std::string> arguments, const fs::path& workingDirectory = fs::current_path())
{
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    std::vector<char*> argv = argvOf(arguments);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, TROVIK_SPLIT_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ToolResult result;
    result.out = drain(out[0]);
    result.err = drain(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    result.status = waitFor(pid);
    return result;
}

// Runs trovik-split with standard error on a terminal; returns what the terminal received.
ToolResult runOnTerminal(std::vector<std::string> arguments)
{
    int terminal = -1;
    std::vector<char*> argv = argvOf(arguments);
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execv(TROVIK_SPLIT_EXE, argv.data());
        ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    ToolResult result;
    result.err = drain(terminal); // ends with EIO once the tool has exited and closed its side
    ::close(terminal);
    result.status = waitFor(pid);
    return result;
}

Bytes package(std::size_t before, std::size_t after)
{
    Bytes bytes = filler(before);
    const Bytes m = marker();
    bytes.insert(bytes.end(), m.begin(), m.end());
    const Bytes tail = filler(after, 9);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to = std::string::npos)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 to == std::string::npos ? bytes.end() : bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class TrovikSplit : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = package(10000, 20000);
        exe = (dir / "update.exe").string();
        writeFile(exe, content);
    }
    TempDir dir;
    Bytes content;
    std::string exe;
};

TEST_F(TrovikSplit, DefaultSplitWritesTheXbiBesideThePackageSilently)
{
    const ToolResult result = runTool({exe});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir / "update.xbi"), slice(content, 10000));
    EXPECT_FALSE(fs::exists(dir / "update.ex_"));
}

TEST_F(TrovikSplit, DefaultXbiPathDropsTheLastThreeCharactersWhateverTheyAre)
{
    const struct {
        const char* package;
        const char* xbi;
    } cases[] = {{"PKG.EXE", "PKG.xbi"}, {"package", "packxbi"}, {"a.ex", "axbi"}, {"abc", "xbi"},
                 // characters, not bytes: cutting bytes would leave half a character in the name
                 {"update.exé", "update.xbi"}, {"paket.äöü", "paket.xbi"}, {"fw.€", "fxbi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        writeFile(dir / c.package, content);
        const ToolResult result = runTool({c.package}, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir / c.xbi), slice(content, 10000));
        fs::remove(dir / c.xbi);
    }
}

TEST_F(TrovikSplit, ExplicitPathsAndSwitches)
{
    const std::string xbi = (dir / "fw.bin").string();
    const std::string swup = (dir / "updater.exe").string();
    ToolResult result = runTool({"--xbi", xbi, "--swup", swup, exe});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(xbi), slice(content, 10000));
    EXPECT_EQ(readFile(swup), slice(content, 0, 10000));
    EXPECT_FALSE(fs::exists(dir / "update.xbi"));

    fs::remove(swup);
    result = runTool({"--no-xbi", "--swup", swup, "--", exe});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(swup), slice(content, 0, 10000));
    EXPECT_FALSE(fs::exists(dir / "update.xbi"));
}

TEST_F(TrovikSplit, PathsAreUsedExactlyAsGiven)
{
    const ToolResult result = runTool({"--xbi", " spaced.xbi ", exe}, dir.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / " spaced.xbi "));
}

TEST_F(TrovikSplit, CheckModeWritesNothing)
{
    EXPECT_EQ(runTool({"--no-xbi", exe}).status, 0);
    writeFile(dir / "plain.exe", filler(30000));
    const ToolResult result = runTool({"--no-xbi", (dir / "plain.exe").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: This is not a Siemens Flash Package.\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(TrovikSplit, ExitStatusAndMessageForEachFailure)
{
    const std::string missing = (dir / "missing.exe").string();
    fs::create_symlink(exe, dir / "link.exe");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{missing}, 2, "Error: cannot open \"" + missing + "\": No such file or directory\n"},
        {{"--xbi", "/dev/full", exe}, 2, "Error: cannot write \"/dev/full\": No space left on device\n"},
        {{"--xbi", (dir / "link.exe").string(), exe}, 2,
         "Error: the XBI file \"" + (dir / "link.exe").string() + "\" is the package \"" + exe + "\" itself\n"},
        {{"--swup", (dir / "update.xbi").string(), exe}, 2,
         "Error: the XBI file \"" + (dir / "update.xbi").string() + "\" and the SWUP file \""
             + (dir / "update.xbi").string() + "\" are the same file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ToolResult result = runTool(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(dir / "missing.xbi"));
    EXPECT_EQ(readFile(exe), content);
}

TEST_F(TrovikSplit, AnXbiPackageIsNotSplitOntoItself)
{
    // The default XBI path of a package that ends in "xbi" is the package itself.
    fs::rename(exe, dir / "firmware.xbi");
    const ToolResult result = runTool({(dir / "firmware.xbi").string()});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("is the package"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(dir / "firmware.xbi"), content);
}

TEST_F(TrovikSplit, UsageErrors)
{
    const std::vector<std::string> cases[] = {
        {},
        {"--xbi"},
        {exe, "--swup"},
        {"--xbi", "a.xbi", "--no-xbi", exe},
        {"--xbi", "a.xbi", "--xbi", "b.xbi", exe},
        {"--frobnicate", exe},
        {exe, exe},
        {"ab"},
        {"äö"}, // two characters in four bytes
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ToolResult result = runTool(arguments, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("trovik-split: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("Usage: trovik-split [--xbi PATH | --no-xbi] [--swup PATH] PACKAGE"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(TrovikSplit, HelpAndVersion)
{
    ToolResult result = runTool({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("trovik-split ") + trovik::kVersion + "\n");
    EXPECT_EQ(result.out, "trovik-split 1.0.0.1\n");

    result = runTool({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("Usage: trovik-split", 0), 0u);
    EXPECT_NE(result.out.find("--no-xbi"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

// A 1.5 GiB sparse package without a marker keeps the search busy for well over half a second.
class TrovikSplitProgress : public TrovikSplit {
protected:
    void SetUp() override
    {
        TrovikSplit::SetUp();
        big = (dir / "big.exe").string();
        writeFile(big, {});
        fs::resize_file(big, std::uintmax_t(3) << 29);
    }
    std::string big;
};

TEST_F(TrovikSplitProgress, LongRunShowsProgressOnATerminalAndClearsIt)
{
    const ToolResult result = runOnTerminal({"--no-xbi", big});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("trovik-split: searching for the marker"), std::string::npos) << result.err;
    const std::string ending = "\r\033[KError: This is not a Siemens Flash Package.\r\n";
    ASSERT_GE(result.err.size(), ending.size());
    EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending);
}

TEST_F(TrovikSplitProgress, NoProgressWhenStandardErrorIsNoTerminal)
{
    const ToolResult result = runTool({"--no-xbi", big});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Error: This is not a Siemens Flash Package.\n");
}

TEST_F(TrovikSplitProgress, ShortRunShowsNothingOnATerminal)
{
    const ToolResult result = runOnTerminal({exe});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace trovik::test
