// SPDX-License-Identifier: GPL-3.0-or-later
// trovik-split for those who check firmware: every marker (--list), the parts' SHA-256 as
// sha256sum prints them (--sha256), and one JSON object per package (--json), read back by
// sha256sum -c, python3's json module and jq.
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file)
{
    const Bytes bytes = readFile(file);
    // Built from the iterator pair, so a zero byte in a tool's output stays in the string instead
    // of ending it.
    return std::string(bytes.begin(), bytes.end());
}

// Runs program with these arguments in folder, standard input from input (or nothing), standard
// output and error into files beside the folder, in the C.UTF-8 locale.
ToolResult runIn(const fs::path& folder, const std::string& program, std::vector<std::string> arguments,
             const std::string& input = "/dev/null")
{
    // For the folder dir/work these are dir/work.out and dir/work.err. Being outside the folder,
    // they don't show up in filesIn(root), which a test compares before and after its runs.
    const fs::path out = folder.parent_path() / (folder.filename().string() + ".out");
    const fs::path err = folder.parent_path() / (folder.filename().string() + ".err");
    // The pointers borrow the storage of program and arguments, so neither may change until the
    // fork. The vector is complete before it, which leaves the child no list to build.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // execvp finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The three files are opened before the chdir below, so a relative input would be looked
        // up in the test's own working directory, while relative names among the arguments belong
        // to folder.
        const int in = ::open(input.c_str(), O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup step and a failed exec both end in status 127, which none of the tests
        // expects of the tool. _exit leaves the stream buffers inherited from the test program
        // unflushed, so its pending output isn't printed twice.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0
            || ::chdir(folder.c_str()) != 0 || ::setenv("LC_ALL", "C.UTF-8", 1) != 0)
            ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ToolResult result;
    // Waiting comes before reading, as the files are complete only once the child has ended.
    // Because they are files and not pipes, a child that prints a lot can't block on a full pipe
    // while nobody reads.
    result.status = waitFor(pid);
    result.out = textOf(out);
    result.err = textOf(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

ToolResult runTool(const fs::path& folder, std::vector<std::string> arguments, const std::string& input = "/dev/null")
{
    return runIn(folder, TROVIK_SPLIT_EXE, std::move(arguments), input);
}

// The two lines that a refused command line leaves on standard error; the cases that expect them
// with a status expect 2.
std::string usageError(const std::string& problem)
{
    return "trovik-split: " + problem + "\nTry 'trovik-split --help' for more information.\n";
}

using Files = std::map<std::string, Bytes>;

// A snapshot to compare with ==: the map sorts by name, so the order in which the directory is
// read doesn't matter. It doesn't descend: a subfolder counts by its name, with empty content.
Files filesIn(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : Bytes{};
    return files;
}

// a.exe: markers at 100, then at 8,231 and 8,262 (straddling the end of an 8 KiB window and right
// behind each other); one.exe: one at 5,000; n.exe: none.
class Checks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One level below dir, so that helper files such as dir/lines and dir/read.py can lie
        // beside the packages and be reached from there as ../lines and ../read.py.
        root = dir / "work";
        fs::create_directory(root);
        // A marker is 31 bytes long: 100 + 31 + 8100 = 8231, 8231 + 31 = 8262, and 8262 + 31 + 50
        // gives a file of 8343 bytes. The offsets and lengths expected below rest on these sizes,
        // so a change here has to be carried into them.
        writeFile(root / "a.exe", concat({filler(100), marker(), filler(8100, 1), marker(), marker(), filler(50, 2)}));
        // 5000 + 31 + 20000 = 25031 bytes, of which the XBI part is the last 20031.
        writeFile(root / "one.exe", concat({filler(5000, 3), marker(), filler(20000, 4)}));
        writeFile(root / "n.exe", filler(30000, 5));
    }

    TempDir dir;
    fs::path root;
};

// The rows also pin down two rules. Offsets carry the package's name only when several packages
// are given, and the worst result sets the status: n.exe alone gives 1, but together with a
// missing file the run gives 2, and the packages after it are still listed.
TEST_F(Checks, ListTellsEveryMarkerInDecimalAndHexAndWritesNothing)
{
    const std::string notAPackage = "trovik-split: n.exe: This is not a Siemens Flash Package.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        int status;
        std::string err;
    } cases[] = {
        {{"--list", "one.exe"}, "5000 0x1388\n", 0, ""},
        {{"-l", "a.exe"}, "100 0x64\n8231 0x2027\n8262 0x2046\n", 0, ""},
        {{"-ln", "--no-xbi", "one.exe"}, "5000 0x1388\n", 0, ""},
        {{"-l", "n.exe"}, "", 1, notAPackage},
        {{"-l", "one.exe", "n.exe", "a.exe"},
         "one.exe: 5000 0x1388\na.exe: 100 0x64\na.exe: 8231 0x2027\na.exe: 8262 0x2046\n", 1, notAPackage},
        {{"-l", "missing.exe", "n.exe", "one.exe"}, "missing.exe: \nignored", 2, ""},
        // Read once, so a pipe will do as the package.
        {{"-l", "/dev/stdin"}, "5000 0x1388\n", 0, ""},
        {{"-l", "--xbi=x.xbi", "one.exe"}, "", 2,
         usageError("option '--list' writes nothing, so it takes no '--xbi', '--swup' or '--directory'")},
        {{"-l", "-C", "out", "one.exe"}, "", 2,
         usageError("option '--list' writes nothing, so it takes no '--xbi', '--swup' or '--directory'")},
        {{"-l", "--sha256", "one.exe"}, "", 2,
         usageError("options '--list' and '--sha256' exclude each other: '--list' writes no part to hash")},
        {{"--list=x", "one.exe"}, "", 2, usageError("option '--list' takes no argument")},
    };
    const Files before = filesIn(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " " + c.arguments.front());
        // For this row standard input is one.exe, so the expected offset is the one that its name
        // gives.
        const bool piped = c.arguments.back() == "/dev/stdin";
        const ToolResult result = runTool(root, c.arguments, piped ? (root / "one.exe").string() : "/dev/null");
        EXPECT_EQ(result.status, c.status) << result.err;
        // An out that ends in "ignored" marks the row whose out and err are not compared as they
        // stand. The reason given for missing.exe is left open there: only the start of its
        // message is checked, and that the message for n.exe appears too.
        if (c.out.ends_with("ignored")) {
            EXPECT_EQ(result.out, "one.exe: 5000 0x1388\n");
            EXPECT_EQ(result.err.rfind("trovik-split: missing.exe: ", 0), 0u) << result.err;
            EXPECT_NE(result.err.find(notAPackage), std::string::npos) << result.err;
            continue;
        }
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    // Compared once after all the rows, so the refused command lines are covered as well as the
    // listings.
    EXPECT_EQ(filesIn(root), before);
}

// Names that sha256sum escapes (a backslash, a line feed, a carriage return) and one it leaves.
const std::string kOddNames[] = {"with space.xbi", "back\\slash.xbi", "line\nfeed.xbi", "carriage\rreturn.xbi"};

TEST_F(Checks, Sha256LinesAreSha256sumsOwnAndItsCheckAcceptsThem)
{
    for (const std::string& name : kOddNames) {
        SCOPED_TRACE(name);
        const std::string swup = "swup " + name;
        // The dry run has to come first: after the real run the file would exist, and the check
        // that nothing was written would mean nothing.
        const ToolResult dry = runTool(root, {"-n", "--sha256", "--xbi", name, "--swup", swup, "one.exe"});
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_FALSE(fs::exists(root / name)) << "a dry run writes nothing";
        const ToolResult split = runTool(root, {"--sha256", "--xbi", name, "--swup", swup, "one.exe"});
        EXPECT_EQ(split.status, 0) << split.err;
        EXPECT_EQ(dry.out, split.out) << "a dry run hashes what the run writes";
        // The XBI name goes before the SWUP name because the output is compared whole, and the
        // tool prints its sums in that order.
        const ToolResult reference = runIn(root, "sha256sum", {name, swup});
        EXPECT_EQ(split.out, reference.out);
        // The list lies in root because sha256sum -c looks up the names in it relative to its
        // working directory.
        writeFile(root / "sums", Bytes(split.out.begin(), split.out.end()));
        // Without --strict, a badly formatted line would only bring a warning as long as other
        // lines check out.
        const ToolResult check = runIn(root, "sha256sum", {"--strict", "-c", "sums"});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        fs::remove(root / name);
        fs::remove(root / swup);
    }
}

TEST_F(Checks, Sha256OfSeveralPackagesAndWithVerboseLines)
{
    // n.exe stands in the middle to show that a package without a marker sets the status to 1 but
    // doesn't keep the next one from being split.
    const ToolResult result = runTool(root, {"-v", "--sha256", "a.exe", "n.exe", "one.exe"});
    EXPECT_EQ(result.status, 1);
    const ToolResult reference = runIn(root, "sha256sum", {"a.xbi", "one.xbi"});
    const std::string sums = reference.out;
    // Splits the two reference lines, since the tool prints each sum right behind its package's
    // verbose line. Had sha256sum printed nothing, npos + 1 wraps to 0 and the comparison fails
    // without an exception from substr.
    const std::size_t cut = sums.find('\n') + 1;
    EXPECT_EQ(result.out, "a.exe: marker at 100; wrote XBI a.xbi (8243 bytes)\n" + sums.substr(0, cut)
                              + "one.exe: marker at 5000; wrote XBI one.xbi (20031 bytes)\n" + sums.substr(cut));
}

// The JSON Lines read back by python3's json module: each name's bytes (from NAME_hex where they
// are not UTF-8), the fields, and the outputs, in one line of text per object.
const char* const kReadBack = R"(
import json, sys
def name(o, key):
    return bytes.fromhex(o[key + "_hex"]) if key + "_hex" in o else o[key].encode()
for line in sys.stdin.buffer:
    o = json.loads(line)
    parts = ["%s=%s,%d,%s" % (x["part"], name(x, "name").hex(), x["length"], x.get("sha256")) for x in o.get("outputs", [])]
    error = "%s:%s" % (name(o["error"], "file").hex(), o["error"]["reason"]) if "error" in o else "-"
    print(name(o, "package").hex(), o["marker"], o["offset"], o["length"], o.get("dry_run"), o.get("offsets"),
          o["status"], " ".join(parts) or "-", error, sep="|")
)";

// Lower-case digits, as Python's bytes.hex() prints them, so that names compare as plain text
// whatever bytes they hold.
std::string hexOf(const std::string& bytes)
{
    std::string hex;
    for (const char c : bytes) {
        static const char* const kDigits = "0123456789abcdef";
        // Where char is signed, the byte 0xff is -1 and would index before the table; as unsigned
        // char it gives 15 and 15, hence "ff".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

std::string sha256sumOf(const fs::path& folder, const std::string& name)
{
    // A line of an escaped name starts with a backslash.
    const std::string line = runIn(folder, "sha256sum", {name}).out;
    // The sum is 64 hexadecimal digits, taken from index 1 for a name such as back\slash.xbi and
    // from 0 otherwise. An empty line gives an empty string, so a failed sha256sum shows up as a
    // mismatch.
    return line.substr(line.starts_with('\\') ? 1 : 0, 64);
}

TEST_F(Checks, JsonIsOneObjectPerPackageThatRealParsersReadBackByteForByte)
{
    // The byte 0xff occurs nowhere in valid UTF-8, so that name can't be a JSON string as it is
    // and is read back from its _hex field.
    const std::string names[] = {"sp ace.exe", "qu\"ote.exe", "new\nline.exe", "in\xff" "valid.exe", "back\\slash.exe"};
    std::vector<std::string> arguments{"--json", "--sha256"};
    for (const std::string& name : names) {
        fs::copy_file(root / "one.exe", root / name);
        arguments.push_back(name);
    }
    // The two failing packages stand before a.exe, which must still get its object. Of their
    // statuses 1 and 2, the run ends with the higher.
    arguments.insert(arguments.end(), {"n.exe", "missing.exe", "a.exe"});
    const ToolResult result = runTool(root, arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("trovik-split: n.exe: This is not a Siemens Flash Package.\n"), std::string::npos);

    writeFile(dir / "lines", Bytes(result.out.begin(), result.out.end()));
    // With -e, jq takes its status from the last value it prints, here the name a.exe. A null for
    // an earlier object without a package field therefore doesn't fail it.
    const ToolResult jq = runIn(root, "jq", {"-e", "-c", ".package", "../lines"});
    EXPECT_EQ(jq.status, 0) << jq.err;
    writeFile(dir / "read.py", Bytes(kReadBack, kReadBack + std::strlen(kReadBack)));
    const ToolResult parsed = runIn(root, "python3", {"../read.py"}, (dir / "lines").string());
    ASSERT_EQ(parsed.status, 0) << parsed.err;

    std::string expected;
    for (const std::string& name : names) {
        // Dropping three characters keeps the dot: "sp ace.exe" becomes "sp ace." and then "sp
        // ace.xbi".
        const std::string xbi = name.substr(0, name.size() - 3) + "xbi";
        expected += hexOf(name) + "|True|5000|25031|False|None|0|xbi=" + hexOf(xbi) + ",20031,"
                  + sha256sumOf(root, xbi) + "|-\n";
    }
    // The marker is False here because the file was searched to its end, and the length is known.
    // For missing.exe below, marker, offset and length are None, as nothing could be read.
    expected += hexOf("n.exe") + "|False|None|30000|False|None|1|-|" + hexOf("n.exe")
              + ":This is not a Siemens Flash Package.\n";
    expected += hexOf("missing.exe") + "|None|None|None|False|None|2|-|" + hexOf("missing.exe")
              + ":No such file or directory\n";
    expected += hexOf("a.exe") + "|True|100|8343|False|None|0|xbi=" + hexOf("a.xbi") + ",8243," + sha256sumOf(root, "a.xbi")
              + "|-\n";
    EXPECT_EQ(parsed.out, expected);
}

TEST_F(Checks, JsonOfDryRunsListingsAndFailuresAtTheOutputs)
{
    writeFile(dir / "read.py", Bytes(kReadBack, kReadBack + std::strlen(kReadBack)));
    // Python's None stands for a null or an absent field: there is no sha256 without --sha256, no
    // dry_run in a listing and no offsets outside one. The SWUP part's length of 5000 equals the
    // marker's offset, as it is what precedes the marker.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string line; // as read back
    } cases[] = {
        {{"--json", "-n", "--swup=u.ex_", "one.exe"}, 0,
         hexOf("one.exe") + "|True|5000|25031|True|None|0|xbi=" + hexOf("one.xbi") + ",20031,None swup=" + hexOf("u.ex_")
             + ",5000,None|-"},
        {{"--json", "--list", "a.exe"}, 0, hexOf("a.exe") + "|True|100|8343|None|[100, 8231, 8262]|0|-|-"},
        {{"--json", "--list", "n.exe"}, 1,
         hexOf("n.exe") + "|False|None|30000|None|[]|1|-|" + hexOf("n.exe") + ":This is not a Siemens Flash Package."},
        // The failure is about the output, and the search had found the marker.
        {{"--json", "--xbi=no/where.xbi", "one.exe"}, 2,
         hexOf("one.exe") + "|True|5000|25031|False|None|2|-|" + hexOf("no/where.xbi") + ":the folder 'no' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        const ToolResult result = runTool(root, c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        writeFile(dir / "lines", Bytes(result.out.begin(), result.out.end()));
        const ToolResult parsed = runIn(root, "python3", {"../read.py"}, (dir / "lines").string());
        // The parser's status isn't checked: if it fails, its output doesn't match the line, and
        // the message shows its error and the JSON it was given.
        EXPECT_EQ(parsed.out, c.line + "\n") << parsed.err << result.out;
    }
    // Neither the dry run nor the run whose output folder is missing may have fallen back to the
    // default name.
    EXPECT_FALSE(fs::exists(root / "one.xbi"));
    EXPECT_EQ(runTool(root, {"--json", "-v", "one.exe"}).err,
              usageError("options '--json' and '--verbose' exclude each other: both print on standard output"));
}

} // namespace
} // namespace trovik::test
