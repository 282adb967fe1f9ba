// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"
#include "ToolRun.h"

#include <trovik/Version.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// How trovik-split is started: its folder, its locale and environment, and where its standard
// input and output come from (a pipe for the output unless a file is named).
struct Launch {
    fs::path workingDirectory = fs::current_path();
    std::string locale = "C.UTF-8"; // LC_ALL; none when empty
    std::vector<std::string> environment = {};
    std::string input = {};  // a file for standard input; the test's own when empty
    std::string output = {}; // a file for standard output (/dev/full); a pipe when empty
    uid_t user = 0;          // run as this user (and its group of the same number) when not root
    std::vector<std::string> through = {}; // a command that runs trovik-split, its arguments following
};

// A trovik-split started with standard output and standard error on pipes.
struct RunningTool {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

RunningTool startTool(std::vector<std::string> arguments, const Launch& launch)
{
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.output.empty())
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, launch.output.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (!launch.input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, launch.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory.c_str());
    std::vector<char*> argv = toolArgv(arguments);
    // Another user's run goes through util-linux's setpriv, which drops every privilege of root.
    std::vector<std::string> asUser = {"setpriv", "--reuid=" + std::to_string(launch.user),
                                       "--regid=" + std::to_string(launch.user), "--clear-groups", "--"};
    if (launch.user != 0) {
        for (auto word = asUser.rbegin(); word != asUser.rend(); ++word)
            argv.insert(argv.begin(), word->data());
    }
    std::vector<std::string> through = launch.through;
    for (auto word = through.rbegin(); word != through.rend(); ++word)
        argv.insert(argv.begin(), word->data());
    RunningTool tool;
    Environment environment(launch.locale, launch.environment);
    EXPECT_EQ(!through.empty() ? ::posix_spawnp(&tool.pid, argv[0], &actions, nullptr, argv.data(), environment.pointers.data())
              : launch.user != 0
                  ? ::posix_spawnp(&tool.pid, "setpriv", &actions, nullptr, argv.data(), environment.pointers.data())
                  : ::posix_spawn(&tool.pid, TROVIK_SPLIT_EXE, &actions, nullptr, argv.data(), environment.pointers.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    tool.out = out[0];
    tool.err = err[0];
    return tool;
}

// What it wrote, read one after the other (the tool writes little), and how it ended.
ToolResult finishTool(const RunningTool& tool)
{
    ToolResult result;
    result.out = readToEnd(tool.out);
    result.err = readToEnd(tool.err);
    ::close(tool.out);
    ::close(tool.err);
    result.status = waitFor(tool.pid);
    return result;
}

ToolResult runTool(std::vector<std::string> arguments, const Launch& launch)
{
    return finishTool(startTool(std::move(arguments), launch));
}

ToolResult runTool(std::vector<std::string> arguments, const fs::path& workingDirectory = fs::current_path(),
                   const std::string& locale = "C.UTF-8")
{
    return runTool(std::move(arguments), Launch{workingDirectory, locale});
}

// Runs trovik-split with standard error on a terminal; returns what the terminal received.
ToolResult runOnTerminal(std::vector<std::string> arguments, const fs::path& workingDirectory = fs::current_path())
{
    int terminal = -1;
    std::vector<char*> argv = toolArgv(arguments);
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

std::string notAFile(const std::string& name)
{
    return name + ": no XBI name can be made from a name that is not a file in a folder; give one with '--xbi'";
}

const std::string kXbiWithDirectory = "options '--xbi' and '--directory' exclude each other: '--xbi' names the XBI "
                                      "file exactly, '--directory' is for the names made from packages";

std::string usageError(const std::string& problem)
{
    return "trovik-split: " + problem + "\nTry 'trovik-split --help' for more information.\n";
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

    // Populates root and returns what it holds once the files written have been added.
    static Files populateAndExpect(const fs::path& root, const Files& written)
    {
        populate(root);
        Files expected = filesIn(root);
        for (const auto& [name, content] : written)
            expected[name] = content;
        return expected;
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
        std::string out = "";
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
         "trovik-split: nowhere/a.xbi: the folder 'nowhere' does not exist\n"
         "trovik-split: n.exe: This is not a Siemens Flash Package.\n",
         {}},
        {{"--xbi", "a.exe/x.xbi", "a.exe"}, 2, "trovik-split: a.exe/x.xbi: Not a directory\n", {}},
        {{"--xbi", "out", "a.exe"}, 2, "trovik-split: out: Is a directory\n", {}},
        // the package named is no file to split: the others go on
        {{"sub", "a.exe"}, 2, "trovik-split: sub: Is a directory\n", {{"a.xbi", xbiA}}},
        {{"."}, 2, "trovik-split: .: Is a directory\n", {}},
        {{"zz", "ab.exe"}, 2, "trovik-split: zz: No such file or directory\ntrovik-split: ab.exe: No such file or directory\n", {}},
        {{"--xbi=fw.bin", "sub"}, 2, "trovik-split: sub: Is a directory\n", {}},
        // verbose: one line on standard output for each package split
        {{"-v", "a.exe", "n.exe", "b.exe"}, 1, "trovik-split: n.exe: This is not a Siemens Flash Package.\n",
         {{"a.xbi", xbiA}, {"b.xbi", xbiB}},
         "a.exe: marker at 10000; wrote XBI a.xbi (20031 bytes)\nb.exe: marker at 0; wrote XBI b.xbi (9031 bytes)\n"},
        {{"--verbose", "--xbi", "fw bin", "--swup=up.exe", "paket.äöü"}, 0, "", {{"fw bin", xbiA}, {"up.exe", swupA}},
         "paket.äöü: marker at 10000; wrote XBI 'fw bin' (20031 bytes); wrote SWUP up.exe (10000 bytes)\n"},
        {{"-v", "--no-xbi", "a.exe", "b.exe"}, 0, "", {}, "a.exe: marker at 10000\nb.exe: marker at 0\n"},
        {{"-v", "--xbi=a.exe/x.xbi", "a.exe"}, 2, "trovik-split: a.exe/x.xbi: Not a directory\n", {}},
        // a dry run writes nothing and ends as the real run would
        {{"-n", "a.exe", "b.exe"}, 0, "", {}},
        {{"-nv", "--swup=x.xbi", "--xbi=b.exe", "x.exe"}, 0, "", {},
         "x.exe: marker at 10000; would write XBI b.exe (20031 bytes); would write SWUP x.xbi (10000 bytes)\n"},
        {{"--dry-run", "-v", "-C", "out", "a.exe", "n.exe", "b.exe"}, 1,
         "trovik-split: n.exe: This is not a Siemens Flash Package.\n", {},
         "a.exe: marker at 10000; would write XBI out/a.xbi (20031 bytes)\n"
         "b.exe: marker at 0; would write XBI out/b.xbi (9031 bytes)\n"},
        {{"-n", "-C", "nowhere", "a.exe", "n.exe"}, 2,
         "trovik-split: nowhere/a.xbi: the folder 'nowhere' does not exist\n"
         "trovik-split: n.exe: This is not a Siemens Flash Package.\n",
         {}},
        {{"-n", "--xbi", "a.exe/x.xbi", "a.exe"}, 2, "trovik-split: a.exe/x.xbi: Not a directory\n", {}},
        {{"-n", "--xbi", "out", "a.exe"}, 2, "trovik-split: out: Is a directory\n", {}},
        {{"-n", "--xbi", "out/", "a.exe"}, 2, "trovik-split: out/: Is a directory\n", {}},
        {{"-n", "--xbi", "new/", "a.exe"}, 2, "trovik-split: new/: Not a directory\n", {}},
        {{"--xbi", "no/new/", "a.exe"}, 2, "trovik-split: no/new/: the folder 'no/new' does not exist\n", {}},
        {{"-n", "--xbi", "no/new/", "a.exe"}, 2, "trovik-split: no/new/: the folder 'no/new' does not exist\n", {}},
        {{"-nv", "--xbi", "/dev/stdout", "a.exe"}, 0, "", {}, "a.exe: marker at 10000; would write XBI /dev/stdout (20031 bytes)\n"},
        {{"-n", "--swup", "a.exe", "a.exe"}, 2, "trovik-split: a.exe: it is the package 'a.exe' itself\n", {}},
        {{"-n", "sub", "n.exe"}, 2,
         "trovik-split: sub: Is a directory\ntrovik-split: n.exe: This is not a Siemens Flash Package.\n", {}},
        // usage errors: refused before anything runs
        {{}, 2, usageError("no PACKAGE given"), {}},
        {{"--no-xbi"}, 2, usageError("no PACKAGE given"), {}},
        {{"--swup", "up.exe", "a.exe", "b.exe"}, 2,
         usageError("option '--swup' names one file, so it takes one PACKAGE, not 2"), {}},
        {{"--xbi=fw.bin", "a.exe", "b.exe", "n.exe"}, 2,
         usageError("option '--xbi' names one file, so it takes one PACKAGE, not 3"), {}},
        {{"--frob", "a.exe"}, 2, usageError("unknown option '--frob'"), {}},
        {{"--frob=1", "a.exe"}, 2, usageError("unknown option '--frob'"), {}},
        {{"--ver", "a.exe"}, 2, usageError("option '--ver' is ambiguous; possibilities: '--verbose' '--version'"), {}},
        {{"--d=out", "a.exe"}, 2, usageError("option '--d' is ambiguous; possibilities: '--directory' '--dry-run'"), {}},
        {{"-q", "a.exe"}, 2, usageError("unknown option '-q'"), {}},
        {{"--no-xbi", "-Cq", "a.exe"}, 0, "", {}}, // "q" is -C's folder, and nothing is written there
        {{"--no-xbi", "-qC", "out", "a.exe"}, 2, usageError("unknown option '-q'"), {}},
        {{"a.exe", "--xbi"}, 2, usageError("option '--xbi' needs a path"), {}},
        {{"a.exe", "--sw"}, 2, usageError("option '--swup' needs a path"), {}},
        {{"a.exe", "-C"}, 2, usageError("option '-C' needs a folder"), {}},
        {{"a.exe", "--directory"}, 2, usageError("option '--directory' needs a folder"), {}},
        {{"--no-xbi=yes", "a.exe"}, 2, usageError("option '--no-xbi' takes no argument"), {}},
        {{"--help=me"}, 2, usageError("option '--help' takes no argument"), {}},
        {{"--verbose=1", "a.exe"}, 2, usageError("option '--verbose' takes no argument"), {}},
        {{"--dry=1", "a.exe"}, 2, usageError("option '--dry-run' takes no argument"), {}},
        {{"--xbi", "1.xbi", "--xbi", "2.xbi", "a.exe"}, 2, usageError("option '--xbi' is given twice"), {}},
        {{"-C", "out", "--dir=out", "a.exe"}, 2, usageError("option '--directory' is given twice"), {}},
        {{"--xbi=fw.bin", "--no-xbi", "a.exe"}, 2, usageError("options '--xbi' and '--no-xbi' exclude each other"), {}},
        // -C puts the names made from packages into a folder; --xbi names its file exactly
        {{"-C", "out", "--xbi", "x.xbi", "a.exe"}, 2, usageError(kXbiWithDirectory), {}},
        {{"-n", "--xbi=out/x.xbi", "--dir=out", "a.exe"}, 2, usageError(kXbiWithDirectory), {}},
        // an empty name would only fail later, as a file that cannot be opened
        {{"-C", "", "a.exe"}, 2, usageError("option '-C' needs a folder, not the empty name"), {}},
        {{"-n", "--dir=", "a.exe"}, 2, usageError("option '--directory' needs a folder, not the empty name"), {}},
        {{"--directory", "", "a.exe"}, 2, usageError("option '--directory' needs a folder, not the empty name"), {}},
        {{"--xbi=", "a.exe"}, 2, usageError("option '--xbi' needs a path, not the empty name"), {}},
        {{"--sw", "", "a.exe"}, 2, usageError("option '--swup' needs a path, not the empty name"), {}},
        {{"a.exe", "ab"}, 2, usageError("ab: its name gives no XBI path beside it; give one with '--xbi'"), {}},
        {{"-C", "out", "sub/ab"}, 2, usageError("sub/ab: its name gives no XBI path beside it; give one with '--xbi'"), {}},
        // no name is made from a device, a pipe or a name of /proc
        {{"a.exe", "/dev/null"}, 2, usageError(notAFile("/dev/null")), {}},
        {{"-n", "-C", "out", "/dev/fd/0"}, 2, usageError(notAFile("/dev/fd/0")), {}},
        {{"/proc/self/fd/0"}, 2, usageError(notAFile("/proc/self/fd/0")), {}},
        {{"/proc/self/status"}, 2, usageError(notAFile("/proc/self/status")), {}},
        {{"--xbi=fw.bin", "/dev/null"}, 2, "trovik-split: /dev/null: it is a character device, not a file or a disk\n", {}},
        {{"-C", "out", "a.exe", "sub/a.exe"}, 2, usageError("sub/a.exe: its XBI file 'out/a.xbi' is also that of 'a.exe'"), {}},
        {{"a.exe", "./a.exe"}, 2, usageError("./a.exe: its XBI file './a.xbi' is also that of 'a.exe'"), {}},
        {{"x.exe", "x.xbi"}, 2, usageError("x.exe: its XBI file 'x.xbi' is the package 'x.xbi', given as well"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        TempDir root;
        const Files expected = populateAndExpect(root.path(), c.written);
        const ToolResult result = runTool(c.arguments, root.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(filesIn(root.path()), expected);
    }
}

TEST_F(TrovikSplit, BatchGoesOnPastANonPackageAndAMissingFile)
{
    const ToolResult result = runTool({"a.exe", "n.exe", "missing.exe", "b.exe"}, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: n.exe: This is not a Siemens Flash Package.\n"
                          "trovik-split: missing.exe: No such file or directory\n");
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
        + "trovik-split: 'e'$'\\033''[2Jx.exe': No such file or directory\n"
          "trovik-split: $'\\377\\376''.exe'" + notAPackage
        + "trovik-split: 'c'$'\\302\\233''.exe'" + notAPackage
        + "trovik-split: 'r'$'\\342\\200\\256''x.exe'" + notAPackage
        + "trovik-split: 'it'\\''s.exe'" + notAPackage;
    const struct {
        const char* locale;
        std::string err;
    } cases[] = {
        // a name that only the shell would quote stays in the text as the window writes it
        {"C.UTF-8", escapedEverywhere + "trovik-split: 'paket äöü.exe': No such file or directory\n"},
        // a terminal that is not UTF-8 gets no byte beyond ASCII
        {"C", escapedEverywhere + "trovik-split: 'paket '$'\\303\\244\\303\\266\\303\\274''.exe': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const ToolResult result = runTool(names, dir.path(), c.locale);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile(dir / "t\tx.xbi"), slice(kA, kMarkerA));
        fs::remove(dir / "t\tx.xbi");
    }

    // DEL, and every invisible control that reorders the text around it on a terminal: escaped,
    // also in a UTF-8 locale, which would pass them on as they are.
    const struct {
        const char* what;
        std::string bytes;
        std::string escaped;
    } controls[] = {
        {"DEL", "\x7f", "\\177"},
        {"U+200E left-to-right mark", "\xe2\x80\x8e", "\\342\\200\\216"},
        {"U+200F right-to-left mark", "\xe2\x80\x8f", "\\342\\200\\217"},
        {"U+202A left-to-right embedding", "\xe2\x80\xaa", "\\342\\200\\252"},
        {"U+202B right-to-left embedding", "\xe2\x80\xab", "\\342\\200\\253"},
        {"U+202C pop directional formatting", "\xe2\x80\xac", "\\342\\200\\254"},
        {"U+202D left-to-right override", "\xe2\x80\xad", "\\342\\200\\255"},
        {"U+202E right-to-left override", "\xe2\x80\xae", "\\342\\200\\256"},
        {"U+2066 left-to-right isolate", "\xe2\x81\xa6", "\\342\\201\\246"},
        {"U+2067 right-to-left isolate", "\xe2\x81\xa7", "\\342\\201\\247"},
        {"U+2068 first strong isolate", "\xe2\x81\xa8", "\\342\\201\\250"},
        {"U+2069 pop directional isolate", "\xe2\x81\xa9", "\\342\\201\\251"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        const ToolResult result = runTool({"b" + c.bytes + "x.exe"}, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "trovik-split: 'b'$'" + c.escaped + "''x.exe': No such file or directory\n");
    }

    // An output named in the message, and a path within its reason.
    const ToolResult result = runTool({"--xbi", "now\there/o\nx.xbi", "a.exe"}, dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: 'now'$'\\t''here/o'$'\\n''x.xbi': the folder 'now'$'\\t''here' does not exist\n");
    // The second name of a reason, quoted from its own field as the first one is.
    const ToolResult clash = runTool({"--swup", "t\tx.exe", "t\tx.exe"}, dir.path());
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(clash.err, "trovik-split: 't'$'\\t''x.exe': it is the package 't'$'\\t''x.exe' itself\n");
}

// A message that names two files quotes both as the shell reads them back, the second one within
// the sentence as the first one at its start.
TEST_F(TrovikSplit, EveryNameOfAMessageInTheShellsQuoting)
{
    writeFile(dir / "a b.exe", kA);
    writeFile(dir / ".it's.xbi.trovik-tmp", kA);
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--xbi", "it's/x.xbi", "a.exe"}, "trovik-split: 'it'\\''s/x.xbi': the folder 'it'\\''s' does not exist\n"},
        {{"--xbi", "no dir/x.xbi", "a.exe"}, "trovik-split: 'no dir/x.xbi': the folder 'no dir' does not exist\n"},
        {{"--xbi", "nowhere/x.xbi", "a.exe"}, "trovik-split: nowhere/x.xbi: the folder 'nowhere' does not exist\n"},
        {{"--swup", "a b.exe", "a b.exe"}, "trovik-split: 'a b.exe': it is the package 'a b.exe' itself\n"},
        {{"--xbi", "x y.bin", "--swup", "x y.bin", "a.exe"},
         "trovik-split: 'x y.bin': it is the same file as the XBI file 'x y.bin'\n"},
        {{"--xbi", "it's.xbi", ".it's.xbi.trovik-tmp"},
         "trovik-split: 'it'\\''s.xbi': the package is at '.it'\\''s.xbi.trovik-tmp', the name this output is "
         "written under until it is complete\n"},
        {{"a b.exe", "./a b.exe"}, usageError("'./a b.exe': its XBI file './a b.xbi' is also that of 'a b.exe'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Files before = filesIn(dir.path());
        const ToolResult result = runTool(c.arguments, dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(filesIn(dir.path()), before);
    }
}

// Each failure named by its file, in a real run and in a dry run alike, which must end as the real
// run would without writing anything.
TEST_F(TrovikSplit, ExitStatusAndMessageForEachFailure)
{
    const std::string exe = (dir / "a.exe").string();
    const std::string missing = (dir / "missing.exe").string();
    const std::string link = (dir / "link.exe").string();
    const std::string xbi = (dir / "a.xbi").string();
    const std::string package = (dir / "x.xbi").string();
    const std::string dangling = (dir / "dangling.xbi").string();
    const std::string fw = (dir / "fw.bin").string();
    const std::string fwSpelledOtherwise = (dir / "sub/../fw.bin").string();
    const std::string held = (dir / "held.xbi").string();
    fs::create_symlink(exe, link);
    fs::create_symlink("gone/fw.xbi", dangling);
    fs::create_directory(dir / ".held.xbi.trovik-tmp");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
        bool seenBeforeWriting = true; // a full device tells only when written to
    } cases[] = {
        {{missing}, "trovik-split: " + missing + ": No such file or directory\n"},
        {{"--xbi", "/dev/full", exe}, "trovik-split: /dev/full: No space left on device\n", false},
        {{"--xbi", link, exe}, "trovik-split: " + link + ": it is the package '" + exe + "' itself\n"},
        {{"--swup", xbi, exe}, "trovik-split: " + xbi + ": it is the same file as the XBI file '" + xbi + "'\n"},
        // one new file, spelled two ways: the SWUP file is the one refused, and the XBI file is
        // named as it was given
        {{"--xbi", fw, "--swup", fwSpelledOtherwise, exe},
         "trovik-split: " + fwSpelledOtherwise + ": it is the same file as the XBI file '" + fw + "'\n"},
        // the default XBI path of a package that ends in "xbi" is the package itself
        {{package}, "trovik-split: " + package + ": it is the package '" + package + "' itself\n"},
        {{"--no-xbi", "--swup", "/nowhere/a.swup", exe}, "trovik-split: /nowhere/a.swup: the folder '/nowhere' does not exist\n"},
        // the folder that is missing is that of the file the symlink names
        {{"--xbi", dangling, exe}, "trovik-split: " + dangling + ": the folder '" + (dir / "gone").string() + "' does not exist\n"},
        {{"--xbi", (dir / "new/").string(), exe}, "trovik-split: " + (dir / "new/").string() + ": Not a directory\n"},
        {{"--xbi", (dir / "sub").string(), exe}, "trovik-split: " + (dir / "sub").string() + ": Is a directory\n"},
        {{"--xbi", exe + "/", exe}, "trovik-split: " + exe + "/: Not a directory\n"},
        // the step is told where the reason is not the output's own
        {{"--xbi", held, exe}, "trovik-split: " + held + ": cannot create the new file beside it: File exists\n"},
        // searched without end, or found empty, were they taken for files
        {{"--xbi", fw, "/dev/zero"}, "trovik-split: /dev/zero: it is a character device, not a file or a disk\n"},
        {{"--xbi", fw, "/dev/urandom"}, "trovik-split: /dev/urandom: it is a character device, not a file or a disk\n"},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.arguments) + (dryRun ? " with -n" : ""));
            std::vector<std::string> arguments = c.arguments;
            if (dryRun)
                arguments.insert(arguments.begin(), "-n");
            const Files before = filesIn(dir.path());
            const ToolResult result = runTool(arguments);
            EXPECT_EQ(result.status, dryRun && !c.seenBeforeWriting ? 0 : 2);
            EXPECT_EQ(result.err, dryRun && !c.seenBeforeWriting ? "" : c.err);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(filesIn(dir.path()), before);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A write beyond the file-size limit fails as a full disk does: the signal the system sends with
// it ends nothing, the run names the output and the reason, and leaves every name as it was.
TEST_F(TrovikSplit, WriteBeyondTheFileSizeLimitFailsAndLeavesEveryNameAsItWas)
{
    writeFile(dir / "out" / "a.xbi", filler(100, 7));
    const Files before = filesIn(dir.path());
    Launch launch{dir.path()};
    // 16 KiB: the SWUP part (10,000 bytes) fits, the XBI part (20,031) does not.
    launch.through = {"bash", "-c", "ulimit -f 16 && exec \"$@\"", "bash"};
    const ToolResult result = runTool({"--xbi", "out/a.xbi", "--swup", "out/a.swup", "a.exe"}, launch);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: out/a.xbi: File too large\n");
    EXPECT_EQ(filesIn(dir.path()), before);
}

// Removing the older file after the new one has its name fails (EIO injected by strace on the
// first unlinkat): the run has succeeded, with a warning that names the hidden file left holding
// the older content; the next run removes it.
TEST_F(TrovikSplit, OlderFileThatCannotBeRemovedIsAWarningAndTheNextRunRemovesIt)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed";
    writeFile(dir / "out" / "a.xbi", filler(100, 7));
    Launch launch{dir.path()};
    launch.through = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=unlinkat", "-e",
                      "inject=unlinkat:error=EIO:when=1", "--"};
    // The leak check of the sanitized build cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    launch.environment = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    const ToolResult result = runTool({"--xbi", "out/a.xbi", "a.exe"}, launch);
    EXPECT_EQ(result.status, 0) << result.err;
    Files left = filesIn(dir / "out");
    EXPECT_EQ(left["a.xbi"], slice(kA, kMarkerA));
    left.erase("a.xbi");
    // The exchange leaves it under the temporary's name; without one it is ".a.xbi.trovik-old".
    ASSERT_EQ(left.size(), 1u) << result.err;
    const auto& [hidden, content] = *left.begin();
    EXPECT_TRUE(hidden == ".a.xbi.trovik-tmp" || hidden == ".a.xbi.trovik-old") << hidden;
    EXPECT_EQ(content, filler(100, 7));
    EXPECT_EQ(result.err, "trovik-split: out/a.xbi: warning: cannot remove the older file 'out/" + hidden
                              + "': Input/output error; the next run that writes this output removes it\n");

    const ToolResult next = runTool({"--xbi", "out/a.xbi", "a.exe"}, dir.path());
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(filesIn(dir / "out"), (Files{{"a.xbi", slice(kA, kMarkerA)}}));
}

// Every refusal of an output that can be seen before anything is written: a dry run ends with the
// real run's status and message, and neither writes anything.
TEST_F(TrovikSplit, DryRunRefusesEachOutputAsTheRealRunDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to other users and running as one needs root";
    constexpr uid_t kFolderOwner = 64001;
    constexpr uid_t kStranger = 64002;
    constexpr uid_t kNobody = 65534;
    // A folder like /tmp of another user's, with a stranger's symlink to a file of ours in it.
    const fs::path sticky = dir / "sticky";
    fs::create_directory(sticky);
    ASSERT_EQ(::chown(sticky.c_str(), kFolderOwner, kFolderOwner), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    fs::create_symlink(dir / "x.xbi", sticky / "link.xbi");
    ASSERT_EQ(::lchown((sticky / "link.xbi").c_str(), kStranger, kStranger), 0);
    // A folder and a file that no one but root may write to, for a run of someone else's.
    fs::create_directory(dir / "locked");
    writeFile(dir / "locked" / "mine.xbi", kB);
    ASSERT_EQ(::chown((dir / "locked" / "mine.xbi").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    fs::create_directory(dir / "open");
    ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
    writeFile(dir / "open" / "kept.xbi", kB);
    ASSERT_EQ(::chmod((dir / "open" / "kept.xbi").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const struct {
        std::vector<std::string> arguments;
        std::string err;
        uid_t user = 0;
    } cases[] = {
        {{"--xbi", "nowhere/a.xbi", "a.exe"}, "trovik-split: nowhere/a.xbi: the folder 'nowhere' does not exist\n"},
        {{"--no-xbi", "--swup", "no/deeper/up.exe", "a.exe"},
         "trovik-split: no/deeper/up.exe: the folder 'no/deeper' does not exist\n"},
        {{"--xbi", "out", "a.exe"}, "trovik-split: out: Is a directory\n"},
        {{"--xbi", "out/", "a.exe"}, "trovik-split: out/: Is a directory\n"},
        {{"--xbi", "new/", "a.exe"}, "trovik-split: new/: Not a directory\n"},
        {{"--xbi", "no/new/", "a.exe"}, "trovik-split: no/new/: the folder 'no/new' does not exist\n"},
        {{"--xbi", "b.exe/", "a.exe"}, "trovik-split: b.exe/: Not a directory\n"},
        {{"--xbi", "sticky/link.xbi", "a.exe"},
         "trovik-split: sticky/link.xbi: it is a symlink of another user in a folder that everyone may write to; it "
         "is not followed\n"},
        {{"--xbi", "locked/a.xbi", "a.exe"},
         "trovik-split: locked/a.xbi: cannot create the new file beside it: Permission denied\n", kNobody},
        // a file the user may write, in a folder where the new file cannot be made beside it
        {{"--xbi", "locked/mine.xbi", "a.exe"},
         "trovik-split: locked/mine.xbi: cannot create the new file beside it: Permission denied\n", kNobody},
        {{"--xbi", "open/kept.xbi", "a.exe"}, "trovik-split: open/kept.xbi: Permission denied\n", kNobody},
        // standard input, open for reading only, on a file that could be written
        {{"--xbi", "/dev/stdin", "a.exe"}, "trovik-split: /dev/stdin: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.arguments) + (dryRun ? " with -n" : ""));
            std::vector<std::string> arguments = c.arguments;
            if (dryRun)
                arguments.insert(arguments.begin(), "-n");
            const Files before = filesIn(dir.path());
            const ToolResult result = runTool(
                arguments, Launch{.workingDirectory = dir.path(), .input = (dir / "b.exe").string(), .user = c.user});
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, c.err);
            EXPECT_EQ(filesIn(dir.path()), before);
        }
    }
    EXPECT_EQ(readFile(dir / "x.xbi"), kB);
}

// Where the system gives the reason, it speaks the user's language; our own sentences and the
// numbers of the verbose lines stay as they are.
TEST_F(TrovikSplit, SystemReasonInTheUsersLanguage)
{
    TempDir locales;
    const std::string definition = (locales / "de_DE.UTF-8").string();
    ASSERT_EQ(std::system(("localedef -i de_DE -f UTF-8 " + definition + " 2>&1").c_str()), 0)
        << "localedef could not make the German locale (Debian package locales)";
    Launch german{.workingDirectory = dir.path(), .locale = "de_DE.UTF-8", .environment = {"LOCPATH=" + locales.path().string()}};
    const ToolResult result =
        runTool({"-v", "missing.exe", "sub", "n.exe", "--", "-a.exe", "paket.äöü", "a.exe/x"}, german);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: missing.exe: Datei oder Verzeichnis nicht gefunden\n"
                          "trovik-split: sub: Ist ein Verzeichnis\n"
                          "trovik-split: n.exe: This is not a Siemens Flash Package.\n"
                          "trovik-split: a.exe/x: Ist kein Verzeichnis\n");
    EXPECT_EQ(result.out, "-a.exe: marker at 10000; wrote XBI -a.xbi (20031 bytes)\n"
                          "paket.äöü: marker at 10000; wrote XBI paket.xbi (20031 bytes)\n");

    const ToolResult full = runTool({"--xbi", "/dev/full", "a.exe"}, german);
    EXPECT_EQ(full.err, "trovik-split: /dev/full: Auf dem Gerät ist kein Speicherplatz mehr verfügbar\n");
    const ToolResult usage = runTool({"--xbi="}, german);
    EXPECT_EQ(usage.err, usageError("option '--xbi' needs a path, not the empty name"));

    // A language that is not installed keeps the characters of the one that is.
    const ToolResult missingLanguage =
        runTool({"paket äöü.exe"}, Launch{.workingDirectory = dir.path(), .locale = "",
                                           .environment = {"LANG=xx_XX.UTF-8", "LC_CTYPE=C.UTF-8"}});
    EXPECT_EQ(missingLanguage.err, "trovik-split: 'paket äöü.exe': No such file or directory\n");
}

// A package named by a link into /proc gives no name to make the XBI name from, but splits when
// its outputs are named. Standard input is the package itself, a plain file, so that only the
// links on the way tell; the links stand in the test's folder, where a wrongly made XBI name
// (stxbi, fd0.xbi) would be written and seen.
TEST_F(TrovikSplit, PackageOnStandardInput)
{
    fs::create_symlink("/dev/stdin", dir / "stdin");
    fs::create_symlink("/proc/self/fd/0", dir / "fd0.exe");
    Launch fromPackage{.workingDirectory = dir.path(), .input = (dir / "a.exe").string()};
    // Names, not contents: reading the links would read this program's own standard input.
    const auto names = [this] {
        std::set<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            all.insert(entry.path().filename().string());
        return all;
    };
    const std::set<std::string> before = names();
    for (const char* name : {"stdin", "fd0.exe"}) {
        SCOPED_TRACE(name);
        const ToolResult derived = runTool({name}, fromPackage);
        EXPECT_EQ(derived.status, 2);
        EXPECT_EQ(derived.err, usageError(notAFile(name)));
        EXPECT_EQ(names(), before);
    }

    const ToolResult named = runTool({"-v", "--xbi", "out/fw.xbi", "--swup", "out/up.exe", "stdin"}, fromPackage);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.err, "");
    EXPECT_EQ(named.out, "stdin: marker at 10000; wrote XBI out/fw.xbi (20031 bytes); wrote SWUP out/up.exe (10000 bytes)\n");
    EXPECT_EQ(readFile(dir / "out/fw.xbi"), slice(kA, kMarkerA));
    EXPECT_EQ(readFile(dir / "out/up.exe"), slice(kA, 0, kMarkerA));
}

// A name that was no file when the command line was read gives no XBI name, also when a package
// has come to stand there by the time its turn comes: nothing is written for it, and it fails.
TEST_F(TrovikSplit, PackageThatAppearsLaterIsNotSplitWithoutItsXbiFile)
{
    // The first package's XBI file is a pipe that the test drains: while it is full the batch waits.
    const Bytes first = package(1000, 1 << 20);
    writeFile(dir / "q.exe", first);
    ASSERT_EQ(::mkfifo((dir / "q.xbi").c_str(), 0600), 0);
    const int pipe = ::open((dir / "q.xbi").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    fs::rename(dir / "ab", dir / "ready");
    const RunningTool tool = startTool({"-v", "q.exe", "ab"}, Launch{.workingDirectory = dir.path()});
    const auto started = std::chrono::steady_clock::now();
    std::string drained;
    char buffer[65536];
    for (bool renamed = false;;) {
        ASSERT_TRUE(renamed || std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
            << "the first run never wrote its XBI file";
        const ssize_t got = ::read(pipe, buffer, sizeof buffer);
        if (got == 0 && renamed)
            break; // the first run has closed its XBI file
        if (got > 0) {
            drained.append(buffer, static_cast<std::size_t>(got));
            // The batch is in its first run: the command line was read before.
            if (!renamed)
                fs::rename(dir / "ready", dir / "ab");
            renamed = true;
        } else {
            ::poll(nullptr, 0, 5);
        }
    }
    ::close(pipe);
    const ToolResult result = finishTool(tool);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "trovik-split: ab: its name gives no XBI path beside it; give one with '--xbi'\n");
    EXPECT_EQ(result.out, "q.exe: marker at 1000; wrote XBI q.xbi (1048607 bytes)\n");
    EXPECT_EQ(Bytes(drained.begin(), drained.end()), slice(first, 1000));
    EXPECT_EQ(readFile(dir / "ab"), kA);
    EXPECT_FALSE(fs::exists(dir / "xbi"));
}

TEST_F(TrovikSplit, HelpAndVersion)
{
    for (const char* version : {"--version", "--vers"}) {
        const ToolResult result = runTool({version});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, std::string("trovik-split (Trovik) ") + trovik::kVersion + "\n"
                                  "Copyright (c) 2026 the Trovik developers.\n"
                                  "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                                  "This is free software: you are free to change and redistribute it.\n"
                                  "There is NO WARRANTY, to the extent permitted by law.\n");
    }
    for (const char* help : {"--help", "-h", "--he"}) {
        const ToolResult result = runTool({"a.exe", help});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: trovik-split [OPTION]... PACKAGE...\n", 0), 0u);
        for (const char* option : {"--directory=DIR", "--dry-run", "--verbose", "Exit status: 0 all packages split"})
            EXPECT_NE(result.out.find(option), std::string::npos) << option;
        EXPECT_EQ(result.err, "");
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_FALSE(fs::exists(dir / "a.xbi"));
}

// What was asked for on standard output and could not be written there is a failure, told on
// standard error; the outputs on the disk are not undone by it.
TEST_F(TrovikSplit, WriteErrorOnStandardOutput)
{
    const std::string lost = "trovik-split: cannot write to standard output: No space left on device\n";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
        Files written;
    } cases[] = {
        {{"--help"}, lost, {}},
        {{"--version"}, lost, {}},
        {{"-v", "a.exe", "b.exe"}, lost, {{"a.xbi", slice(kA, kMarkerA)}, {"b.xbi", slice(kB, kMarkerB)}}},
        {{"-nv", "a.exe", "n.exe"}, lost + "trovik-split: n.exe: This is not a Siemens Flash Package.\n", {}},
        {{"a.exe"}, "", {{"a.xbi", slice(kA, kMarkerA)}}}, // nothing asked for, nothing lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        TempDir root;
        const Files expected = populateAndExpect(root.path(), c.written);
        const ToolResult result = runTool(c.arguments, Launch{.workingDirectory = root.path(), .output = "/dev/full"});
        EXPECT_EQ(result.status, c.err.empty() ? 0 : 2);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(filesIn(root.path()), expected);
    }
}

// An 8 GiB sparse package without a marker keeps the search busy for over half a second even
// with the page cache warm (1.5 GiB was seen to be searched in 0.3 s).
class TrovikSplitProgress : public TrovikSplit {
protected:
    void SetUp() override
    {
        TrovikSplit::SetUp();
        big = (dir / "big.exe").string();
        writeFile(big, {});
        fs::resize_file(big, std::uintmax_t(1) << 33);
    }
    std::string big;
};

TEST_F(TrovikSplitProgress, LongRunShowsProgressOnATerminalAndClearsIt)
{
    const auto started = std::chrono::steady_clock::now();
    const ToolResult result = runOnTerminal({"--no-xbi", "big.exe"}, dir.path());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result.status, 1);
    if (took < std::chrono::milliseconds(600))
        GTEST_SKIP() << "the search ended within the quiet period; nothing to show";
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
