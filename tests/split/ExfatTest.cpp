// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs on exFAT, the file system of SD cards and USB sticks: it can neither exchange two names,
// nor refuse to replace one, nor hold hard links.
#include "SplitTestSupport.h"
#include "SystemCallFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

std::string firstLineOf(const std::string& command)
{
    std::string line;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256] = {};
        if (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            line = std::string(buffer, std::strcspn(buffer, "\n"));
        ::pclose(pipe);
    }
    return line;
}

bool succeeds(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// An exFAT file system in a file, on a loop device, mounted by the kernel's driver where it has
// one and by the FUSE driver otherwise.
class ExfatMount {
public:
    explicit ExfatMount(const fs::path& folder) : image_(folder / "exfat.img"), at_(folder / "mnt")
    {
        if (::geteuid() != 0) {
            why_ = "mounting needs root";
            return;
        }
        fs::create_directory(at_);
        if (!succeeds("truncate -s 16M '" + image_.string() + "' && mkfs.exfat '" + image_.string() + "'")) {
            why_ = "cannot make an exFAT file system (mkfs.exfat from exfatprogs)";
            return;
        }
        device_ = firstLineOf("losetup --find --show '" + image_.string() + "' 2>/dev/null");
        if (device_.empty()) {
            why_ = "no loop device";
            return;
        }
        const std::string target = " '" + device_ + "' '" + at_.string() + "'";
        mounted_ = succeeds("mount -t exfat" + target) || succeeds("mount.exfat-fuse" + target);
        if (!mounted_)
            why_ = "neither the kernel's exfat nor mount.exfat-fuse (exfat-fuse) can mount it";
    }
    ~ExfatMount()
    {
        if (mounted_ && !succeeds("umount '" + at_.string() + "'"))
            ADD_FAILURE() << "cannot unmount " << at_;
        // The FUSE driver may hold the device for a moment after the unmount.
        for (int attempt = 0; !device_.empty() && attempt < 50; ++attempt) {
            if (succeeds("losetup -d " + device_))
                return;
            ::usleep(100000);
        }
        if (!device_.empty())
            ADD_FAILURE() << "cannot detach " << device_;
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& at() const { return at_; }

private:
    fs::path image_;
    fs::path at_;
    std::string device_;
    std::string why_;
    bool mounted_ = false;
};

std::map<std::string, Bytes> filesOf(const fs::path& folder)
{
    std::map<std::string, Bytes> all;
    for (const auto& entry : fs::directory_iterator(folder))
        all[entry.path().filename().string()] = readFile(entry.path());
    return all;
}

// Each test has an exFAT stick mounted in its folder (it is skipped where none can be) and, beside
// the stick, the package with the marker at 9,000.
class Exfat : public ::testing::Test {
protected:
    void SetUp() override
    {
        exfat.emplace(dir.path());
        if (!exfat->mounted())
            GTEST_SKIP() << exfat->why();
        stick = exfat->at();
        writeFile(package, content);
    }
    Bytes xbiPart() const { return slice(content, 9000, content.size()); }
    Bytes swupPart() const { return slice(content, 0, 9000); }

    TempDir dir;
    std::optional<ExfatMount> exfat;
    fs::path stick;
    const Bytes content = concat({filler(9000), marker(), filler(20000)});
    const std::string package = (dir / "p.exe").string();
};

TEST_F(Exfat, BothOutputsAreAsTheyWereAfterAnyFailedRunAndReplacedAfterASuccessfulOne)
{
    const RunRequest both{1, 1, package, (stick / "p.xbi").string(), (stick / "p.ex_").string()};

    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    } failures[] = {
        // The SWUP file is in place by then, the older one aside: it must come back.
        {"the XBI's older file cannot go aside", [] { armFault(Call::Rename, "p.xbi", EIO); },
         "Error: cannot replace \"" + both.xbiPath + "\": Input/output error"},
        {"the XBI's new file cannot take the name", [] { armFault(Call::Rename, ".p.xbi.trovik-tmp", EIO); },
         "Error: cannot replace \"" + both.xbiPath + "\": Input/output error"},
        {"the folder cannot reach the disk once both are in place", [] { armFault(Call::FolderSync, "", EIO); },
         "Error: cannot write the folder of \"" + both.swupPath + "\": Input/output error"},
        // A run killed between its two renames left the older XBI aside, without its name.
        {"the older XBI was left aside by a killed run",
         [&] {
             fs::rename(stick / "p.xbi", stick / ".p.xbi.trovik-old");
             armFault(Call::Rename, ".p.xbi.trovik-tmp", EIO);
         },
         "Error: cannot replace \"" + both.xbiPath + "\": Input/output error"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        writeFile(stick / "p.xbi", filler(40000, 3));
        writeFile(stick / "p.ex_", filler(300, 5));
        const auto before = filesOf(stick);
        c.arrange();
        // As the file system itself answers; the faults above must not meet those attempts first.
        armFault(Call::RenameFlags, "", EINVAL);
        const RunOutcome outcome = ExtractionRun(both, {});
        clearFaults();
        EXPECT_EQ(windowText(outcome), c.message);
        EXPECT_EQ(filesOf(stick), before);
    }

    const RunOutcome outcome = ExtractionRun(both, {});
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(filesOf(stick), (std::map<std::string, Bytes>{{"p.xbi", xbiPart()},
                                                           {"p.ex_", swupPart()}}));

    // A stop keeps what was written beside, without replacing a .part there already.
    writeFile(stick / "p.xbi.part", filler(10, 4));
    RunRequest request = both;
    request.keepPartOnStop = true;
    const auto quitInTheXbiCopy = [](const RunProgress& step) { return step.phase != RunPhase::XbiCopy; };
    EXPECT_EQ(extractionRunWithProgress(request, quitInTheXbiCopy).exit, RunExit::Stopped);
    EXPECT_EQ(readFile(stick / "p.xbi.part"), filler(10, 4));
    EXPECT_EQ(readFile(stick / "p.xbi.part.1"), slice(content, 9000, 9000 + 8192));
    EXPECT_EQ(readFile(stick / "p.ex_.part"), swupPart());
    EXPECT_EQ(filesOf(stick).size(), 5u);
}

// Without hard links the older file is renamed aside; one that cannot be removed after the
// success stays there with a warning, and the next run removes it.
TEST_F(Exfat, OlderFileThatCannotBeRemovedStaysAsideWithAWarningUntilTheNextRun)
{
    writeFile(stick / "p.xbi", filler(40000, 3));
    const RunRequest xbi{1, 0, package, (stick / "p.xbi").string(), ""};
    armFault(Call::RenameFlags, "", EINVAL);
    armFault(Call::Unlink, ".p.xbi.trovik-old", EIO);
    const RunOutcome outcome = ExtractionRun(xbi, {});
    clearFaults();
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(outcome.warnings[0].operation, Operation::RemoveOlder);
    EXPECT_EQ(outcome.warnings[0].hiddenName, (stick / ".p.xbi.trovik-old").string());
    EXPECT_EQ(outcome.warnings[0].number, EIO);
    EXPECT_EQ(filesOf(stick), (std::map<std::string, Bytes>{{"p.xbi", xbiPart()}, {".p.xbi.trovik-old", filler(40000, 3)}}));

    armFault(Call::RenameFlags, "", EINVAL);
    const RunOutcome next = ExtractionRun(xbi, {});
    clearFaults();
    ASSERT_EQ(next.exit, RunExit::Success) << windowText(next);
    EXPECT_TRUE(next.warnings.empty());
    EXPECT_EQ(filesOf(stick), (std::map<std::string, Bytes>{{"p.xbi", xbiPart()}}));
}

// trovik-split on the stick, its output and the exit status in what it returns (stderr first).
struct Said {
    int status = -1;
    std::string err;
};

Said split(const fs::path& dir, const std::string& prefix, const std::string& arguments)
{
    const fs::path err = dir / "err.txt";
    // The leak check of the sanitized build cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string command = "cd '" + dir.string() + "' && ASAN_OPTIONS='" + (asan ? asan : "")
                              + ":detect_leaks=0' " + prefix + " '" + TROVIK_SPLIT_EXE + "' " + arguments + " 2>'"
                              + err.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    Said said{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}};
    const Bytes text = readFile(err);
    said.err.assign(text.begin(), text.end());
    return said;
}

// Without an exchange or hard links the older SWUP file goes aside before the new one takes its
// name; trovik-split killed between the two renames (strace delivers SIGKILL at the second)
// leaves the name absent. Every later run that names the output puts it back first and says so:
// a dry run, a failing run, a successful one; never over a file that someone put there since.
TEST_F(Exfat, OlderFileThatAKilledRunLeftAsideIsPutBackByEveryLaterRun)
{
    if (!succeeds("strace -V"))
        GTEST_SKIP() << "strace is not installed";
    const std::string outputs = "--xbi mnt/o.xbi --swup mnt/o.swup";
    const std::string putBack = "trovik-split: mnt/o.swup: warning: the older file is back under this name from "
                                "'mnt/.o.swup.trovik-old', where a run that was killed had left it\n";
    const auto killBetweenTheRenames = [&] {
        writeFile(stick / "o.swup", filler(300, 5));
        writeFile(stick / "o.xbi", filler(40000, 3));
        const Said killed = split(dir.path(), "strace -f -qq -o /dev/null -e trace=renameat "
                                              "-e inject=renameat:signal=SIGKILL:when=2",
                                  outputs + " p.exe");
        EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.err;
        EXPECT_FALSE(fs::exists(stick / "o.swup"));
        EXPECT_EQ(readFile(stick / ".o.swup.trovik-old"), filler(300, 5));
    };
    const struct {
        const char* name;
        std::string arguments;
        int status;
        std::string afterwards;
        bool replaces = false;
    } runs[] = {
        {"a dry run", "-n " + outputs + " p.exe", 0, ""},
        {"a run whose package is missing", outputs + " missing.exe", 2,
         "trovik-split: missing.exe: No such file or directory\n"},
        {"a run that succeeds", outputs + " p.exe", 0, "", true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        killBetweenTheRenames();
        const Said said = split(dir.path(), "", run.arguments);
        EXPECT_EQ(said.status, run.status);
        EXPECT_EQ(said.err, putBack + run.afterwards);
        EXPECT_EQ(filesOf(stick), run.replaces ? (std::map<std::string, Bytes>{{"o.xbi", xbiPart()},
                                                                          {"o.swup", swupPart()}})
                                           : (std::map<std::string, Bytes>{{"o.xbi", filler(40000, 3)},
                                                                          {"o.swup", filler(300, 5)},
                                                                          // what the killed run wrote
                                                                          {".o.xbi.trovik-tmp", xbiPart()},
                                                                          {".o.swup.trovik-tmp", swupPart()}}));
    }

    killBetweenTheRenames();
    writeFile(stick / "o.swup", filler(10, 7));
    const Said dry = split(dir.path(), "", "-n " + outputs + " p.exe");
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(readFile(stick / "o.swup"), filler(10, 7));
    EXPECT_EQ(readFile(stick / ".o.swup.trovik-old"), filler(300, 5));
}

// The stick folds letter case: "p.xbi" and "P.XBI" are one file there, also while neither exists,
// and the FUSE driver shows the two spellings as two inodes. The second output's temporary is the
// first one's: it must be refused as such, not removed as a left-over.
TEST_F(Exfat, OutputsThatDifferInLetterCaseAloneAreOneFile)
{
    const RunRequest both{1, 1, package, (stick / "p.xbi").string(), (stick / "P.XBI").string()};
    const std::string refused = "Error: the XBI file \"" + both.xbiPath + "\" and the SWUP file \"" + both.swupPath
                              + "\" are the same file";
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "the name holds an older file" : "a new name");
        if (older)
            writeFile(stick / "p.xbi", filler(300, 5));
        const auto before = filesOf(stick);
        const RunOutcome outcome = ExtractionRun(both, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(windowText(outcome), refused);
        EXPECT_EQ(filesOf(stick), before);
    }
}

} // namespace
} // namespace trovik::test
