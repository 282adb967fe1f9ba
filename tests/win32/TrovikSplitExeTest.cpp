// SPDX-License-Identifier: GPL-3.0-or-later
// trovik-split.exe as a Windows program starts it: UTF-16 arguments, UTF-8 with "\n" line ends
// on its pipes, the exit statuses, outputs that exist, names that differ by letter case alone,
// and its version record.
#include "Quoting.h"
#include "TempFolder.h"
#include "WideName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <windows.h>

namespace trovik::test {
namespace {

// Runs the built trovik-split.exe as a child process and checks what a caller sees: exit status,
// both output streams and the files left in the folder. The fixture writes a package made of a
// SWUP part and an XBI part that starts with the marker; run starts the program in that folder,
// collects its output and returns a Result to compare. Expected outputs are the very parts the
// package was joined from. The version test starts nothing and reads the record out of the program
// file.
const std::string kMarker = std::string("Siemens Mobile Phones Software") + '\x1A';
const std::string kUnicodeStem = "P\xc3\xa4" "ckchen \xe2\x98\x83";

// The program under test; the build tree is reached through Wine's drive for the root folder.
std::wstring program()
{
    std::wstring name;
    EXPECT_TRUE(win32::toWide(std::string("Z:") + TROVIK_SPLIT_EXE, name));
    return name;
}

struct Result {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Reads until ReadFile fails, which for a pipe happens when the last write handle is closed. It
// therefore ends when the child has gone, provided this process has closed its own write ends.
std::string drain(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    return text;
}

// The program started with this command line behind its own name, as cmd starts it. Standard
// input is the test's own, or input when given (inheritable); with readerGone, standard output is
// a pipe whose reader has closed it before the program writes.
Result runLine(const std::string& arguments, const std::string& folder, HANDLE input = nullptr,
               bool readerGone = false)
{
    std::wstring wide;
    EXPECT_TRUE(win32::toWide(arguments, wide));
    std::wstring line = L"\"" + program() + L"\" " + wide;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    EXPECT_TRUE(::CreatePipe(&outRead, &outWrite, &inherit, 0));
    EXPECT_TRUE(::CreatePipe(&errRead, &errWrite, &inherit, 0));
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? input : ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring where = systemForm(folder);
    Result result;
    const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, where.c_str(),
                                          &startup, &process);
    EXPECT_TRUE(started) << ::GetLastError();
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (started) {
        std::thread errors([&] { result.err = drain(errRead); });
        if (readerGone) {
            ::CloseHandle(outRead);
            outRead = nullptr;
        } else {
            result.out = drain(outRead);
        }
        errors.join();
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &result.status);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    if (outRead != nullptr)
        ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

// A command line the program's parser splits back into these arguments (none holds a quote).
Result run(const std::vector<std::string>& arguments, const std::string& folder, HANDLE input = nullptr,
           bool readerGone = false)
{
    std::string line;
    for (const std::string& argument : arguments)
        line += " \"" + argument + "\"";
    return runLine(line, folder, input, readerGone);
}

class TrovikSplitExe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Different seeds make the parts differ, so swapped or shifted outputs fail the
        // comparison. The marker begins at 12000, and the XBI part is 31 marker bytes plus 9000,
        // the 9031 of the -v line.
        swupPart = bytesOf(12000, 5);
        xbiPart = kMarker + bytesOf(9000, 6);
    }
    std::string package(const std::string& name)
    {
        writeFile(folder.path(name), swupPart + xbiPart);
        return name;
    }

    TempFolder folder;
    std::string swupPart;
    std::string xbiPart;
};

TEST_F(TrovikSplitExe, NamesBeyondAsciiArriveWholeAndItsLinesAreUtf8WithNewlines)
{
    const std::string name = package(kUnicodeStem + ".exe");
    const Result result = run({"-v", "--swup=" + kUnicodeStem + ".ex_", name}, folder.folder());
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "\"" + kUnicodeStem + ".exe\": marker at 12000; wrote XBI \"" + kUnicodeStem
                              + ".xbi\" (9031 bytes); wrote SWUP \"" + kUnicodeStem + ".ex_\" (12000 bytes)\n");
    EXPECT_EQ(readFile(folder.path(kUnicodeStem + ".xbi")), xbiPart);
    EXPECT_EQ(readFile(folder.path(kUnicodeStem + ".ex_")), swupPart);
}

TEST_F(TrovikSplitExe, ABatchReplacesOutputsThatExistAndTellsEachFailureOnItsLine)
{
    package("a.exe");
    package("b.exe");
    writeFile(folder.path("a.xbi"), "older a");
    writeFile(folder.path("b.xbi"), "older b");
    writeFile(folder.path("c.exe"), "no marker");
    // The good packages stand first and last, which shows that the failures between them do not
    // stop the batch. For missing.exe just the start of the line is compared, as the rest is not
    // fixed here.
    const Result result = run({"a.exe", "c.exe", "missing.exe", "b.exe"}, folder.folder());
    EXPECT_EQ(result.status, 2u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find('\r'), std::string::npos);
    EXPECT_NE(result.err.find("trovik-split: c.exe: This is not a Siemens Flash Package.\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("trovik-split: missing.exe: "), std::string::npos) << result.err;
    EXPECT_EQ(readFile(folder.path("a.xbi")), xbiPart);
    EXPECT_EQ(readFile(folder.path("b.xbi")), xbiPart);
    EXPECT_FALSE(exists(folder.path("c.xbi")));
    // Alone, a package without a marker gives status 1; in the batch above, together with a
    // missing file, the status is 2.
    EXPECT_EQ(run({"c.exe"}, folder.folder()).status, 1u);
}

TEST_F(TrovikSplitExe, ThePackageUnderAnotherLetterCaseIsNoOutput)
{
    package("p.exe");
    // The first two cases aim an output at the package itself, as Windows takes P.EXE and p.exe
    // for one file. In the third the two outputs collide: P.XBI is the default p.xbi in capitals.
    // All three must be refused before anything is written.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--xbi=P.EXE", "p.exe"}, {"--no-xbi", "--swup=P.Exe", "p.exe"},
          {"p.exe", "--swup=P.XBI"}}) {
        SCOPED_TRACE(arguments.front());
        const Result result = run(arguments, folder.folder());
        EXPECT_EQ(result.status, 2u);
        EXPECT_NE(result.err.find("trovik-split: "), std::string::npos);
        EXPECT_EQ(readFile(folder.path("p.exe")), swupPart + xbiPart);
        EXPECT_FALSE(exists(folder.path("p.xbi")));
    }
}

// Bytes fed into an inheritable pipe by a thread of the test, as the program before
// trovik-split.exe in a pipeline would; the read end is for the program's standard input.
class PipeFeed {
public:
    explicit PipeFeed(std::string bytes)
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        EXPECT_TRUE(::CreatePipe(&read_, &write_, &inherit, 0));
        ::SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                DWORD put = 0;
                const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 16));
                if (!::WriteFile(write_, bytes.data() + done, ask, &put, nullptr) || put == 0)
                    break;
                done += put;
            }
            ::CloseHandle(write_);
        });
    }
    ~PipeFeed()
    {
        ::CloseHandle(read_);
        writer_.join();
    }
    HANDLE readEnd() const { return read_; }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
    std::thread writer_;
};

// "-" reads the package from standard input once, from a pipe or a redirected file; "--xbi -"
// puts the XBI part alone on standard output. Without the marker every name keeps what it held.
TEST_F(TrovikSplitExe, PackageFromStandardInputAndXbiPartToStandardOutput)
{
    const std::string bytes = swupPart + xbiPart + bytesOf(300000, 7);
    const std::string xbi = xbiPart + bytesOf(300000, 7);
    writeFile(folder.path("p.exe"), bytes);
    {
        PipeFeed feed(bytes);
        const Result result = run({"-v", "--xbi", "-", "--swup", "up.exe", "-"}, folder.folder(), feed.readEnd());
        EXPECT_EQ(result.status, 0u) << result.err;
        EXPECT_TRUE(result.out == xbi) << result.out.size() << " bytes on standard output";
        EXPECT_EQ(result.err, "-: marker at 12000; wrote XBI - (" + std::to_string(xbi.size())
                                  + " bytes); wrote SWUP up.exe (12000 bytes)\n");
        EXPECT_EQ(readFile(folder.path("up.exe")), swupPart);
    }
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE file = ::CreateFileW(systemForm(folder.path("p.exe")).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const Result result = run({"--xbi", "fw.xbi", "-"}, folder.folder(), file);
        ::CloseHandle(file);
        EXPECT_EQ(result.status, 0u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(readFile(folder.path("fw.xbi")) == xbi);
    }
    {
        // The marker straddles the end of the program's first search window (1 MiB): the SWUP
        // part holds none of it, the XBI part all of it.
        const std::size_t at = (std::size_t(1) << 20) - 15;
        const std::string before = bytesOf(at, 8);
        const std::string after = kMarker + bytesOf(500000, 9);
        PipeFeed feed(before + after);
        const Result result = run({"--xbi", "-", "--swup", "up.exe", "-"}, folder.folder(), feed.readEnd());
        EXPECT_EQ(result.status, 0u) << result.err;
        EXPECT_TRUE(result.out == after) << result.out.size() << " bytes on standard output";
        EXPECT_TRUE(readFile(folder.path("up.exe")) == before);
    }
    {
        const Result result = run({"--xbi=-", "p.exe"}, folder.folder());
        EXPECT_EQ(result.status, 0u) << result.err;
        EXPECT_TRUE(result.out == xbi) << result.out.size() << " bytes on standard output";
    }
    {
        // A reader that went away fails the run once part of the XBI part went out: status 3,
        // and the SWUP output's name keeps what it held.
        writeFile(folder.path("up.exe"), "older swup");
        const Result result = run({"--xbi", "-", "--swup", "up.exe", "p.exe"}, folder.folder(), nullptr, true);
        EXPECT_EQ(result.status, 3u) << result.err;
        EXPECT_EQ(readFile(folder.path("up.exe")), "older swup");
        EXPECT_FALSE(exists(folder.path(".up.exe.trovik-tmp")));
    }
    {
        writeFile(folder.path("up.exe"), "older swup");
        writeFile(folder.path("fw.xbi"), "older xbi");
        PipeFeed feed(bytesOf(200000, 3));
        const Result result = run({"--xbi", "fw.xbi", "--swup", "up.exe", "-"}, folder.folder(), feed.readEnd());
        EXPECT_EQ(result.status, 1u);
        EXPECT_EQ(result.err, "trovik-split: -: This is not a Siemens Flash Package.\n");
        EXPECT_EQ(readFile(folder.path("up.exe")), "older swup");
        EXPECT_EQ(readFile(folder.path("fw.xbi")), "older xbi");
        EXPECT_FALSE(exists(folder.path(".up.exe.trovik-tmp")));
        EXPECT_FALSE(exists(folder.path(".fw.xbi.trovik-tmp")));
    }
}

TEST_F(TrovikSplitExe, AFailedRunKeepsTheOlderOutput)
{
    package("p.exe");
    writeFile(folder.path("p.xbi"), "older");
    const Result result = run({"--swup=nodir\\p.ex_", "p.exe"}, folder.folder());
    EXPECT_EQ(result.status, 2u);
    EXPECT_EQ(result.err, "trovik-split: nodir\\p.ex_: the folder \"nodir\" does not exist\n");
    EXPECT_EQ(readFile(folder.path("p.xbi")), "older");
}

// A message that names two files quotes both as cmd passes them, the second one within the
// sentence as the first one at its start; no single quote of a POSIX shell.
TEST_F(TrovikSplitExe, EveryNameOfAMessageInCmdsQuoting)
{
    package("p.exe");
    package("a b.exe");
    package(".it's (1).xbi.trovik-tmp");
    const std::string missing = folder.path("no dir\\x.xbi");
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--xbi", missing, "p.exe"},
         "trovik-split: \"" + missing + "\": the folder \"" + folder.path("no dir") + "\" does not exist\n"},
        {{"--xbi", "no dir\\x.xbi", "p.exe"}, "trovik-split: \"no dir\\x.xbi\": the folder \"no dir\" does not exist\n"},
        {{"--xbi", "it's\\x.xbi", "p.exe"}, "trovik-split: it's\\x.xbi: the folder \"it's\" does not exist\n"},
        {{"--swup", "a b.exe", "a b.exe"}, "trovik-split: \"a b.exe\": it is the package \"a b.exe\" itself\n"},
        {{"--xbi", "x&y.bin", "--swup", "X&Y.BIN", "p.exe"},
         "trovik-split: \"X&Y.BIN\": it is the same file as the XBI file \"x&y.bin\"\n"},
        {{"--xbi", "it's (1).xbi", ".it's (1).xbi.trovik-tmp"},
         "trovik-split: \"it's (1).xbi\": the package is at \".it's (1).xbi.trovik-tmp\", the name this output is "
         "written under until it is complete\n"},
        {{"a b.exe", ".\\a b.exe"}, "trovik-split: \".\\a b.exe\": its XBI file \".\\a b.xbi\" is also that of "
                                    "\"a b.exe\"\nTry \"trovik-split --help\" for more information.\n"},
        {{"--frob", "p.exe"}, "trovik-split: unknown option \"--frob\"\nTry \"trovik-split --help\" for more information.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Result result = run(c.arguments, folder.folder());
        EXPECT_EQ(result.status, 2u);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(exists(folder.path("p.xbi")));
        EXPECT_FALSE(exists(folder.path("a b.xbi")));
    }
}

// A name copied from a message onto a command line reaches the program as the same name: the
// quoting follows the runtime's reading of arguments, quote characters and a backslash at the
// end included.
TEST_F(TrovikSplitExe, ANameFromAMessagePastedBackIsTheSameName)
{
    package("p.exe");
    for (const std::string name : {"a b.xbi", "100% & more (1).xbi", "it's ^!;=,.xbi", "new dir\\", "say \"hi\".xbi",
                                   "a\\\"b.xbi", "no dir\\x.xbi"}) {
        SCOPED_TRACE(name);
        const Result result = runLine("-n -v --xbi " + cli::quoteNameAlways(name) + " p.exe", folder.folder());
        const std::string shown = cli::quoteName(name);
        if (result.status == 0)
            EXPECT_EQ(result.out, "p.exe: marker at 12000; would write XBI " + shown + " (9031 bytes)\n");
        else
            EXPECT_EQ(result.err.rfind("trovik-split: " + shown + ": ", 0), 0u) << result.err;
    }
}

// Every refusal of an output that can be seen before anything is written: a dry run ends with the
// real run's status and message, and neither writes anything.
TEST_F(TrovikSplitExe, DryRunRefusesEachOutputAsTheRealRunDoes)
{
    package("p.exe");
    makeFolder(folder.path("sub"));
    writeFile(folder.path("read-only.xbi"), "older");
    ASSERT_TRUE(::SetFileAttributesW(systemForm(folder.path("read-only.xbi")).c_str(), FILE_ATTRIBUTE_READONLY));
    const struct {
        std::vector<std::string> arguments;
        std::string err; // the start of the message, up to the system's reason
    } cases[] = {
        {{"--xbi", "nodir\\p.xbi", "p.exe"}, "trovik-split: nodir\\p.xbi: the folder \"nodir\" does not exist\n"},
        {{"--no-xbi", "--swup", "no\\deeper\\p.ex_", "p.exe"},
         "trovik-split: no\\deeper\\p.ex_: the folder \"no\\deeper\" does not exist\n"},
        // a name ending in a separator ("/": a backslash there would take the quote after it)
        {{"--xbi", "new/", "p.exe"}, "trovik-split: new/: the folder \"new\" does not exist\n"},
        {{"--xbi", "sub", "p.exe"}, "trovik-split: sub: "},
        {{"--xbi", "sub/", "p.exe"}, "trovik-split: sub/: "},
        {{"--xbi", "read-only.xbi", "p.exe"}, "trovik-split: read-only.xbi: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
        const Result real = run(c.arguments, folder.folder());
        std::vector<std::string> dryArguments = c.arguments;
        dryArguments.insert(dryArguments.begin(), "-n");
        const Result dry = run(dryArguments, folder.folder());
        EXPECT_EQ(real.status, 2u);
        EXPECT_EQ(real.err.substr(0, c.err.size()), c.err);
        EXPECT_EQ(real.err.find('\n'), real.err.size() - 1) << real.err;
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(dry.err, real.err);
        EXPECT_FALSE(exists(folder.path("p.xbi")));
        EXPECT_FALSE(exists(folder.path(".read-only.xbi.trovik-tmp")));
        EXPECT_EQ(readFile(folder.path("read-only.xbi")), "older");
    }
}

// A device has no name beside it to make the XBI name from, as on Linux; named with --xbi it is read.
TEST_F(TrovikSplitExe, ADeviceAsThePackageNeedsItsXbiName)
{
    for (const std::string device : {"NUL", "nul", "CON", "\\\\.\\NUL"}) {
        SCOPED_TRACE(device);
        const Result result = run({device}, folder.folder());
        EXPECT_EQ(result.status, 2u);
        EXPECT_NE(result.err.find(": no XBI name can be made from a name that is not a file in a folder; give one "
                                  "with \"--xbi\"\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(exists(folder.path("xbi")));
    // named, it is refused as no file to search
    const Result named = run({"--xbi", "fw.xbi", "NUL"}, folder.folder());
    EXPECT_EQ(named.status, 2u) << named.err;
    EXPECT_EQ(named.err, "trovik-split: NUL: it is a character device, not a file or a disk\n");
    EXPECT_FALSE(exists(folder.path("fw.xbi")));
}

// The hidden file beside the output cannot be made (a folder holds its name): the line says that
// this is the step that failed, not the output itself.
TEST_F(TrovikSplitExe, AFailureOfTheNewFileBesideTheOutputSaysSo)
{
    package("p.exe");
    writeFile(folder.path("p.xbi"), "older");
    makeFolder(folder.path(".p.xbi.trovik-tmp"));
    const Result result = run({"p.exe"}, folder.folder());
    EXPECT_EQ(result.status, 2u);
    const std::string start = "trovik-split: p.xbi: cannot create the new file beside it: ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(readFile(folder.path("p.xbi")), "older");
}

// cmd leaves "*" and "?" to the program: the packages an operand's last component matches, in the
// folder's order and letter case aside; one that matches nothing is a name as typed. Option
// values are names as typed.
TEST_F(TrovikSplitExe, WildcardsInPackagesAreExpandedByTheProgram)
{
    makeFolder(folder.path("sub"));
    makeFolder(folder.path("out"));
    package("a.exe");
    package("B.EXE");
    package("sub\\c.exe");
    const struct {
        std::vector<std::string> arguments;
        unsigned status;
        std::vector<std::string> written; // the XBI files there afterwards
        std::string errStart;
    } cases[] = {
        {{"-n", "-v", "*.exe"}, 0u, {}, ""},
        {{"*.exe"}, 0u, {"a.xbi", "B.xbi"}, ""},
        {{"?.Exe"}, 0u, {"a.xbi", "B.xbi"}, ""},
        {{"sub\\*.exe"}, 0u, {"sub\\c.xbi"}, ""},
        {{"-C", "out", "*.exe", "sub/?.exe"}, 0u, {"out\\a.xbi", "out\\B.xbi", "out\\c.xbi"}, ""},
        {{"*.zip"}, 2u, {}, "trovik-split: *.zip: "},
        // taken as typed, which Windows refuses as a name, not as the x.xbi it would match
        {{"--xbi", "*.xbi", "a.exe"}, 2u, {}, "trovik-split: *.xbi: "},
    };
    writeFile(folder.path("x.xbi"), "older");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        for (const char* left : {"a.xbi", "B.xbi", "sub\\c.xbi", "out\\a.xbi", "out\\B.xbi", "out\\c.xbi"})
            ::DeleteFileW(systemForm(folder.path(left)).c_str());
        const Result result = run(c.arguments, folder.folder());
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.err.substr(0, c.errStart.size()), c.errStart) << result.err;
        for (const std::string& name : c.written)
            EXPECT_TRUE(exists(folder.path(name))) << name;
    }
    EXPECT_EQ(readFile(folder.path("x.xbi")), "older");
    const Result verbose = run({"-n", "-v", "*.exe"}, folder.folder());
    EXPECT_EQ(verbose.out.find("a.exe: marker at"), 0u) << verbose.out;
    EXPECT_NE(verbose.out.find("\nB.EXE: marker at"), std::string::npos) << verbose.out;
}

// cmd's way to ask for the help, and a help that speaks of Windows names.
TEST_F(TrovikSplitExe, SlashQuestionMarkAloneShowsTheHelp)
{
    const Result help = run({"--help"}, folder.folder());
    ASSERT_EQ(help.status, 0u) << help.err;
    const Result asked = run({"/?"}, folder.folder());
    EXPECT_EQ(asked.status, 0u) << asked.err;
    EXPECT_EQ(asked.out, help.out);
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(help.out.find("/proc"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("/dev/"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\\\\.\\pipe\\NAME"), std::string::npos) << help.out;
    // Beside other words it is a name, as any other.
    const Result operand = run({"-n", "/?", "p.exe"}, folder.folder());
    EXPECT_EQ(operand.status, 2u);
    EXPECT_EQ(operand.out, "");
}

// A folder as the package is told in words, also where the system has none for its code.
TEST_F(TrovikSplitExe, AFolderAsThePackageIsToldInWords)
{
    makeFolder(folder.path("sub.exe"));
    const Result result = run({"sub.exe"}, folder.folder());
    EXPECT_EQ(result.status, 2u);
    EXPECT_EQ(result.err.rfind("trovik-split: sub.exe: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("system error"), std::string::npos) << result.err;
}

// Every marker, and the parts' SHA-256 from the system's BCrypt, held against sha256sum's.
TEST_F(TrovikSplitExe, ListsEveryMarkerAndHashesThePartsWithTheSystemsOwnSha256)
{
    writeFile(folder.path("p.exe"), "swup" + kMarker + "abc");
    writeFile(folder.path("m.exe"), bytesOf(8170, 3) + kMarker + kMarker + "x");
    Result result = run({"--list", "p.exe", "m.exe"}, folder.folder());
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "p.exe: 4 0x4\nm.exe: 8170 0x1fea\nm.exe: 8201 0x2009\n");

    result = run({"--sha256", "--swup=out\\p.ex_", "p.exe"}, folder.folder());
    EXPECT_EQ(result.status, 2u) << "no folder out";
    makeFolder(folder.path("out"));
    for (const bool dryRun : {true, false}) {
        std::vector<std::string> arguments{"--sha256", "--swup=out\\p.ex_", "p.exe"};
        if (dryRun)
            arguments.insert(arguments.begin(), "-n");
        result = run(arguments, folder.folder());
        EXPECT_EQ(result.status, 0u) << result.err;
        // printf 'Siemens Mobile Phones Software\032abc' | sha256sum; printf swup | sha256sum
        EXPECT_EQ(result.out, "2593ef7d46eeef6699d7617f8e1a0bfadd230b86916e9e8e5363d3f8871cb330  p.xbi\n"
                              "\\23e8459c9d8f2a443ac47a46559c657427ca0cee19f339577a6cf4e364073dc0  out\\\\p.ex_\n");
        EXPECT_EQ(exists(folder.path("p.xbi")), !dryRun);
    }
    EXPECT_EQ(readFile(folder.path("out\\p.ex_")), "swup");
}

// A run killed between its replace and its end leaves the older file under the hidden backup
// name beside the output; the next run must neither fail on it nor keep it.
TEST_F(TrovikSplitExe, ABackupLeftByAKilledRunDoesNotStopTheNextRun)
{
    package("p.exe");
    writeFile(folder.path("p.xbi"), "what the killed run wrote");
    writeFile(folder.path(".p.xbi.trovik-old"), "older");
    const Result result = run({"p.exe"}, folder.folder());
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(folder.path("p.xbi")), xbiPart);
    EXPECT_FALSE(exists(folder.path(".p.xbi.trovik-old")));
    EXPECT_FALSE(exists(folder.path(".p.xbi.trovik-tmp")));
}

std::string versionValue(const std::vector<char>& record, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    // Strings are looked up in this one language and code page block; a record that keeps them
    // under another block yields "(none)".
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(record.data(), key.c_str(), &value, &length) || length == 0)
        return "(none)";
    // For strings the length counts characters with the closing null, which is left out here. The
    // value points into record, so it is copied before returning.
    return win32::toUtf8(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

TEST(TrovikSplitExeVersion, CarriesTheProgramsVersionRecord)
{
    const std::wstring file = program();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> record(size);
    ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, record.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (0u << 16) | 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(versionValue(record, L"FileVersion"), "1.00.0001");
    EXPECT_EQ(versionValue(record, L"ProductVersion"), "1.00.0001");
    EXPECT_EQ(versionValue(record, L"ProductName"), "Trovik");
    EXPECT_EQ(versionValue(record, L"FileDescription"), "Trovik");
    EXPECT_EQ(versionValue(record, L"InternalName"), "trovik-split");
    EXPECT_EQ(versionValue(record, L"OriginalFilename"), "trovik-split.exe");
}

} // namespace
} // namespace trovik::test
