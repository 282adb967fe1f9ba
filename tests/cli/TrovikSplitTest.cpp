// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <trovik/Version.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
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

// The test's environment with the locale fixed, so that how names are quoted does not depend on
// the machine.
struct Environment {
    explicit Environment(const std::string& locale)
    {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string_view text(*variable);
            if (!text.starts_with("LANG=") && !text.starts_with("LC_"))
                strings.emplace_back(text);
        }
        strings.push_back("LC_ALL=" + locale);
        for (std::string& text : strings)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// Runs trovik-split with standard output and standard error on pipes (read one after the other:
// the tool writes little).
ToolResult runTool(std::vector<std::string> arguments, const fs::path& workingDirectory = fs::current_path(),
                   const std::string& locale = "C.UTF-8")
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
    Environment environment(locale);
    EXPECT_EQ(::posix_spawn(&pid, TROVIK_SPLIT_EXE, &actions, nullptr, argv.data(), environment.pointers.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ToolResult result;
    result.out = readToEnd(out[0]);
    result.err = readToEnd(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    result.status = waitFor(pid);
    return result;
}

// Runs trovik-split with standard error on a terminal; returns what the terminal received.
ToolResult runOnTerminal(std::vector<std::string> arguments, const fs::path& workingDirectory = fs::current_path())
{
    int terminal = -1;
    std::vector<char*> argv = argvOf(arguments);
    Environment environment("C.UTF-8");
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(workingDirectory.c_str()) != 0)
            ::_exit(127);
        ::execve(TROVIK_SPLIT_EXE, argv.data(), environment.pointers.data());
        ::_exit(127);
    }
    EXPECT_GT(pid, 0);
    ToolResult result;
    result.err = readToEnd(terminal); // ends with EIO once the tool has exited and closed its side
    ::close(terminal);
    result.status = waitFor(pid);
    return result;
}

Bytes package(std::size_t before, std::size_t after, unsigned seed = 0)
{
    return concat({filler(before, seed), marker(), filler(after, seed + 9)});
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to = std::string::npos)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 to == std::string::npos ? bytes.end() : bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

using Files = std::map<std::string, Bytes>;

// Every file below root by its relative name, with its content.
Files filesIn(const fs::path& root)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
    }
    return files;
}

std::string seeHelp(const std::string& problem)
{
    return "trovik-split: " + problem + " (see 'trovik-split --help')\n";
}

// Two packages with their markers at different places, a file without the marker, and names that
// the derivation refuses, all in one folder; out/ is empty.
class TrovikSplit : public ::testing::Test {
protected:
    static constexpr std::size_t kMarkerA = 10000;
    static constexpr std::size_t kMarkerB = 0;
    static inline const Bytes kA = package(kMarkerA, 20000);
    static inline const Bytes kB = package(kMarkerB, 9000, 3);

    static void populate(const fs::path& root)
    {
        writeFile(root / "a.exe", kA);
        writeFile(root / "b.exe", kB);
        writeFile(root / "n.exe", filler(30000, 5));
        writeFile(root / "-a.exe", kA);
        writeFile(root / "paket.äöü", kA);
        writeFile(root / "ab", kA);
        writeFile(root / "x.exe", kA);
        writeFile(root / "x.xbi", kB); // a package of its own, named like x.exe's XBI file
        fs::create_directory(root / "sub");
        writeFile(root / "sub" / "a.exe", kB);
        writeFile(root / "sub" / "ab", kA);
        fs::create_directory(root / "out");
    }

    void SetUp() override { populate(dir.path()); }

    TempDir dir;
};

TEST_F(TrovikSplit, CommandLines)
{
    const Bytes xbiA = slice(kA, kMarkerA);
    const Bytes swupA = slice(kA, 0, kMarkerA);
    const Bytes xbiB = slice(kB, kMarkerB);
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        Files written;
    } cases[] = {
        {{"a.exe"}, 0, "", {{"a.xbi", xbiA}}},
        {{"a.exe", "b.exe"}, 0, "", {{"a.xbi", xbiA}, {"b.xbi", xbiB}}},
        {{"paket.äöü"}, 0, "", {{"paket.xbi", xbiA}}},
        {{"-C", "out", "a.exe", "b.exe"}, 0, "", {{"out/a.xbi", xbiA}, {"out/b.xbi", xbiB}}},
        {{"--directory=out", "sub/a.exe"}, 0, "", {{"out/a.xbi", xbiB}}},
        {{"--dir", "out/", "a.exe"}, 0, "", {{"out/a.xbi", xbiA}}},
        {{"-Cout", "a.exe"}, 0, "", {{"out/a.xbi", xbiA}}},
        {{"a.exe", "-C", "out"}, 0, "", {{"out/a.xbi", xbiA}}},
        {{"--xbi=fw.bin", "--swup=up.exe", "a.exe"}, 0, "", {{"fw.bin", xbiA}, {"up.exe", swupA}}},
        {{"--x", "fw.bin", "--sw", "up.exe", "a.exe"}, 0, "", {{"fw.bin", xbiA}, {"up.exe", swupA}}},
        {{"--xbi", " spaced.xbi ", "a.exe"}, 0, "", {{" spaced.xbi ", xbiA}}},
        {{"--xbi=fw.bin", "sub/ab"}, 0, "", {{"fw.bin", xbiA}}},
        {{"-C", "out", "--swup", "up.exe", "a.exe"}, 0, "", {{"out/a.xbi", xbiA}, {"up.exe", swupA}}},
        {{"--no", "a.exe", "b.exe"}, 0, "", {}},
        {{"--no-xbi", "--swup", "up.exe", "a.exe"}, 0, "", {{"up.exe", swupA}}},
        {{"--", "-a.exe"}, 0, "", {{"-a.xbi", xbiA}}},
        {{"n.exe"}, 1, "trovik-split: n.exe: This is not a Siemens Flash Package.\n", {}},
        {{"--no-xbi", "n.exe", "a.exe"}, 1, "trovik-split: n.exe: This is not a Siemens Flash Package.\n", {}},
        {{"a.exe", "n.exe", "b.exe"}, 1, "trovik-split: n.exe: This is not a Siemens Flash Package.\n",
         {{"a.xbi", xbiA}, {"b.xbi", xbiB}}},
        {{"-C", "nowhere", "a.exe", "n.exe"}, 2,
         "trovik-split: a.exe: cannot open \"nowhere/a.xbi\": No such file or directory\n"
         "trovik-split: n.exe: This is not a Siemens Flash Package.\n",
         {}},
        // usage errors: refused before anything runs
        {{}, 2, seeHelp("no PACKAGE given"), {}},
        {{"--no-xbi"}, 2, seeHelp("no PACKAGE given"), {}},
        {{"--swup", "up.exe", "a.exe", "b.exe"}, 2,
         seeHelp("option '--swup' names one file, so it takes one PACKAGE, not 2"), {}},
        {{"--xbi=fw.bin", "a.exe", "b.exe", "n.exe"}, 2,
         seeHelp("option '--xbi' names one file, so it takes one PACKAGE, not 3"), {}},
        {{"--frob", "a.exe"}, 2, seeHelp("unknown option '--frob'"), {}},
        {{"--frob=1", "a.exe"}, 2, seeHelp("unknown option '--frob'"), {}},
        {{"-q", "a.exe"}, 2, seeHelp("unknown option '-q'"), {}},
        {{"--no-xbi", "-Cq", "a.exe"}, 0, "", {}}, // "q" is -C's folder, and nothing is written there
        {{"--no-xbi", "-qC", "out", "a.exe"}, 2, seeHelp("unknown option '-q'"), {}},
        {{"a.exe", "--xbi"}, 2, seeHelp("option '--xbi' needs a path"), {}},
        {{"a.exe", "--sw"}, 2, seeHelp("option '--swup' needs a path"), {}},
        {{"a.exe", "-C"}, 2, seeHelp("option '-C' needs a folder"), {}},
        {{"a.exe", "--directory"}, 2, seeHelp("option '--directory' needs a folder"), {}},
        {{"--no-xbi=yes", "a.exe"}, 2, seeHelp("option '--no-xbi' takes no argument"), {}},
        {{"--help=me"}, 2, seeHelp("option '--help' takes no argument"), {}},
        {{"--xbi", "1.xbi", "--xbi", "2.xbi", "a.exe"}, 2, seeHelp("option '--xbi' is given twice"), {}},
        {{"-C", "out", "--dir=out", "a.exe"}, 2, seeHelp("option '--directory' is given twice"), {}},
        {{"--xbi=fw.bin", "--no-xbi", "a.exe"}, 2, seeHelp("options '--xbi' and '--no-xbi' exclude each other"), {}},
        {{"-C", "", "a.exe"}, 2, seeHelp("option '--directory' needs a folder, not the empty name"), {}},
        {{"a.exe", "ab"}, 2, "trovik-split: ab: its name gives no XBI path beside it; give one with '--xbi'\n", {}},
        {{"-C", "out", "sub/ab"}, 2, "trovik-split: sub/ab: its name gives no XBI path beside it; give one with '--xbi'\n", {}},
        {{"-C", "out", "a.exe", "sub/a.exe"}, 2, "trovik-split: sub/a.exe: its XBI file 'out/a.xbi' is also that of 'a.exe'\n", {}},
        {{"a.exe", "./a.exe"}, 2, "trovik-split: ./a.exe: its XBI file './a.xbi' is also that of 'a.exe'\n", {}},
        {{"x.exe", "x.xbi"}, 2, "trovik-split: x.exe: its XBI file 'x.xbi' is the package 'x.xbi', given as well\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        TempDir root;
        populate(root.path());
        Files expected = filesIn(root.path());
        for (const auto& [name, content] : c.written)
            expected[name] = content;
        const ToolResult result = runTool(c.arguments, root.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(filesIn(root.path()), expected);
    }
}

TEST_F(TrovikSplit, BatchGoesOnPastANonPackageAndAMissingFile)
{
    const ToolResult result = runTool({"a.exe", "n.exe", "missing.exe", "b.exe"}, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: n.exe: This is not a Siemens Flash Package.\n"
                          "trovik-split: missing.exe: cannot open \"missing.exe\": No such file or directory\n");
    EXPECT_EQ(readFile(dir / "a.xbi"), slice(kA, kMarkerA));
    EXPECT_EQ(readFile(dir / "b.xbi"), slice(kB, kMarkerB));
    EXPECT_FALSE(fs::exists(dir / "n.xbi"));
    EXPECT_FALSE(fs::exists(dir / "missing.xbi"));
}

TEST_F(TrovikSplit, NamesCannotBreakTheLineOrMoveTheCursor)
{
    writeFile(dir / "n\nx.exe", filler(100));
    writeFile(dir / "t\tx.exe", kA);
    writeFile(dir / "\xff\xfe.exe", filler(100));
    writeFile(dir / "c\xc2\x9b.exe", filler(100)); // U+009B, the one-byte start of a terminal command
    writeFile(dir / "r\xe2\x80\xaex.exe", filler(100)); // U+202E, which shows the text behind it reversed
    writeFile(dir / "it's.exe", filler(100));
    const std::vector<std::string> names = {"n\nx.exe", "t\tx.exe", "e\033[2Jx.exe", "\xff\xfe.exe", "c\xc2\x9b.exe",
                                            "r\xe2\x80\xaex.exe", "it's.exe", "paket äöü.exe"};
    const std::string notAPackage = ": This is not a Siemens Flash Package.\n";
    // Names whose every byte beyond ASCII is escaped in any locale.
    const std::string escapedEverywhere =
        "trovik-split: 'n'$'\\n''x.exe'" + notAPackage
        + "trovik-split: 'e'$'\\033''[2Jx.exe': cannot open 'e'$'\\033''[2Jx.exe': No such file or directory\n"
          "trovik-split: $'\\377\\376''.exe'" + notAPackage
        + "trovik-split: 'c'$'\\302\\233''.exe'" + notAPackage
        + "trovik-split: 'r'$'\\342\\200\\256''x.exe'" + notAPackage
        + "trovik-split: 'it'\\''s.exe'" + notAPackage;
    const struct {
        const char* locale;
        std::string err;
    } cases[] = {
        // a name that only the shell would quote stays in the text as the window writes it
        {"C.UTF-8", escapedEverywhere + "trovik-split: 'paket äöü.exe': cannot open \"paket äöü.exe\": No such file or directory\n"},
        // a terminal that is not UTF-8 gets no byte beyond ASCII
        {"C", escapedEverywhere + "trovik-split: 'paket '$'\\303\\244\\303\\266\\303\\274''.exe': cannot open 'paket '$'\\303\\244\\303\\266\\303\\274''.exe': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const ToolResult result = runTool(names, dir.path(), c.locale);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile(dir / "t\tx.xbi"), slice(kA, kMarkerA));
        fs::remove(dir / "t\tx.xbi");
    }

    // A path in the run's own description that is not the package's.
    const ToolResult result = runTool({"--xbi", "nowhere/o\nx.xbi", "a.exe"}, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: a.exe: cannot open 'nowhere/o'$'\\n''x.xbi': No such file or directory\n");
}

TEST_F(TrovikSplit, ExitStatusAndMessageForEachFailure)
{
    const std::string exe = (dir / "a.exe").string();
    const std::string missing = (dir / "missing.exe").string();
    fs::create_symlink(exe, dir / "link.exe");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{missing}, "trovik-split: " + missing + ": cannot open \"" + missing + "\": No such file or directory\n"},
        {{"--xbi", "/dev/full", exe}, "trovik-split: " + exe + ": cannot write \"/dev/full\": No space left on device\n"},
        {{"--xbi", (dir / "link.exe").string(), exe},
         "trovik-split: " + exe + ": the XBI file \"" + (dir / "link.exe").string() + "\" is the package \"" + exe + "\" itself\n"},
        {{"--swup", (dir / "a.xbi").string(), exe},
         "trovik-split: " + exe + ": the XBI file \"" + (dir / "a.xbi").string() + "\" and the SWUP file \""
             + (dir / "a.xbi").string() + "\" are the same file\n"},
        // the default XBI path of a package that ends in "xbi" is the package itself
        {{(dir / "x.xbi").string()},
         "trovik-split: " + (dir / "x.xbi").string() + ": the XBI file \"" + (dir / "x.xbi").string() + "\" is the package \""
             + (dir / "x.xbi").string() + "\" itself\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ToolResult result = runTool(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(dir / "missing.xbi"));
    EXPECT_EQ(readFile(exe), kA);
    EXPECT_EQ(readFile(dir / "x.xbi"), kB);
}

TEST_F(TrovikSplit, HelpAndVersion)
{
    for (const char* version : {"--version", "--vers"}) {
        const ToolResult result = runTool({version});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, std::string("trovik-split ") + trovik::kVersion + "\n");
        EXPECT_EQ(result.out, "trovik-split 1.0.0.1\n");
    }
    for (const char* help : {"--help", "-h", "--he"}) {
        const ToolResult result = runTool({"a.exe", help});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: trovik-split [OPTION]... PACKAGE...\n", 0), 0u);
        EXPECT_NE(result.out.find("--directory=DIR"), std::string::npos);
        EXPECT_NE(result.out.find("Exit status: 0 all packages split"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(fs::exists(dir / "a.xbi"));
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
    const ToolResult result = runOnTerminal({"--no-xbi", "big.exe"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("trovik-split: big.exe: searching for the marker"), std::string::npos) << result.err;
    const std::string ending = "\r\033[Ktrovik-split: big.exe: This is not a Siemens Flash Package.\r\n";
    ASSERT_GE(result.err.size(), ending.size());
    EXPECT_EQ(result.err.substr(result.err.size() - ending.size()), ending);
}

TEST_F(TrovikSplitProgress, NoProgressWhenStandardErrorIsNoTerminal)
{
    const ToolResult result = runTool({"--no-xbi", "big.exe"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "trovik-split: big.exe: This is not a Siemens Flash Package.\n");
}

// A package of a few MiB takes hundreds of steps, so the progress line looks at the clock several
// times; a run shorter than the quiet period must still show nothing.
TEST_F(TrovikSplitProgress, RunShorterThanTheQuietPeriodShowsNothingOnATerminal)
{
    constexpr auto kQuietPeriod = std::chrono::milliseconds(500);
    const Bytes content = package(std::size_t(1) << 20, std::size_t(3) << 20);
    writeFile(dir / "mid.exe", content);
    const auto started = std::chrono::steady_clock::now();
    const ToolResult result = runOnTerminal({"--swup", "mid.swup", "mid.exe"}, dir.path());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "mid.xbi"), slice(content, std::size_t(1) << 20));
    EXPECT_EQ(readFile(dir / "mid.swup"), slice(content, 0, std::size_t(1) << 20));
    if (took >= kQuietPeriod)
        GTEST_SKIP() << "the run took longer than the quiet period; nothing to tell";
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace trovik::test
