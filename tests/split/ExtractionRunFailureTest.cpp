// SPDX-License-Identifier: GPL-3.0-or-later
#include "BinaryFile.h"
#include "SplitTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from a package with the marker at 9,000 and checks that it stays as it was and
// that no descriptor is left open, whatever the exit.
class ExtractionRunFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = concat({filler(9000), marker(), filler(20000)});
        package = (dir / "p.exe").string();
        writeFile(package, content);
        descriptorsBefore = openDescriptorCount();
    }
    void TearDown() override
    {
        injectReadFailureForTesting(-1, 0);
        injectCloseFailureForTesting(0);
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
        EXPECT_EQ(readFile(package), content);
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }

    TempDir dir;
    Bytes content;
    std::string package;
    int descriptorsBefore = 0;
};

TEST_F(ExtractionRunFailure, MissingPackageFailsAndCreatesNothing)
{
    const std::string missing = path("missing.exe");
    const RunOutcome outcome = ExtractionRun({1, 1, missing, path("m.xbi"), path("m.ex_")}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot open \"" + missing + "\": No such file or directory");
    EXPECT_EQ(outcome.error.number, ENOENT);
    EXPECT_EQ(outcome.error.source, "trovik.BinaryFile");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(path("m.xbi")));
}

TEST_F(ExtractionRunFailure, FolderAsPackageIsRefused)
{
    fs::create_directory(dir / "folder");
    const RunOutcome outcome = ExtractionRun({1, 0, path("folder"), path("f.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot open \"" + path("folder") + "\": Is a directory");
    EXPECT_FALSE(fs::exists(path("f.xbi")));
}

TEST_F(ExtractionRunFailure, NamedPipesNeverWaitForTheirOtherEnd)
{
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // With nobody writing, the pipe reads as empty: no marker.
    RunOutcome outcome = ExtractionRun({1, 0, pipe, path("q.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::NotAPackage);
    EXPECT_FALSE(fs::exists(path("q.xbi")));

    // With nobody reading, there is nowhere to write to.
    outcome = ExtractionRun({1, 0, package, pipe, ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot open \"" + pipe + "\": No such device or address");
}

TEST_F(ExtractionRunFailure, PathWithANulCharacterIsRefused)
{
    const std::string cut = path("p");
    writeFile(cut, content);
    RunOutcome outcome = ExtractionRun({1, 0, cut + std::string(1, '\0') + ".exe", path("n.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.error.number, EINVAL);
    EXPECT_FALSE(fs::exists(path("n.xbi")));

    outcome = ExtractionRun({1, 0, package, cut + std::string(1, '\0') + ".xbi", ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.error.number, EINVAL);
    EXPECT_EQ(readFile(cut), content) << "the name up to the NUL was written to";
}

TEST_F(ExtractionRunFailure, OutputFolderThatDoesNotExist)
{
    const std::string xbi = path("nowhere/p.xbi");
    RunOutcome outcome = ExtractionRun({1, 1, package, xbi, path("p.ex_")}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot open \"" + xbi + "\": No such file or directory");
    EXPECT_FALSE(fs::exists(path("p.ex_"))) << "the SWUP file is opened after the XBI file";

    // The XBI file, opened first, stays behind empty: nothing is written before both are open.
    const std::string swup = path("nowhere/p.ex_");
    outcome = ExtractionRun({1, 1, package, path("p.xbi"), swup}, {});
    EXPECT_EQ(outcome.message, "Error: cannot open \"" + swup + "\": No such file or directory");
    EXPECT_EQ(fs::file_size(path("p.xbi")), 0u);
}

TEST_F(ExtractionRunFailure, FullDiskOnEitherOutput)
{
    RunOutcome outcome = ExtractionRun({1, 0, package, "/dev/full", ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot write \"/dev/full\": No space left on device");
    EXPECT_EQ(outcome.error.number, ENOSPC);

    outcome = ExtractionRun({1, 1, package, path("p.xbi"), "/dev/full"}, {});
    EXPECT_EQ(outcome.message, "Error: cannot write \"/dev/full\": No space left on device");
    EXPECT_EQ(fs::file_size(path("p.xbi")), 0u) << "the SWUP copy comes first";
}

TEST_F(ExtractionRunFailure, ReadFailingInTheSearchOpensNoOutput)
{
    injectReadFailureForTesting(5000, EIO);
    int steps = 0;
    const RunOutcome outcome = ExtractionRun({1, 1, package, path("p.xbi"), path("p.ex_")}, [&] { return ++steps, true; });
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot read \"" + package + "\": Input/output error");
    EXPECT_EQ(outcome.error.number, EIO);
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(fs::exists(path("p.xbi")));
    EXPECT_FALSE(fs::exists(path("p.ex_")));
}

TEST_F(ExtractionRunFailure, ReadFailingInACopyKeepsWhatWasWritten)
{
    struct {
        RunPhase phase;
        const char* output;
        std::size_t written;
    } const cases[] = {{RunPhase::SwupCopy, "p.ex_", 8192}, {RunPhase::XbiCopy, "p.xbi", 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // Armed at the first block of the phase, so the second block's read is the one that fails.
        const RunOutcome outcome =
            extractionRunWithProgress({1, 1, package, path("p.xbi"), path("p.ex_")}, [&](const RunProgress& progress) {
                if (progress.phase == c.phase && progress.done == 8192)
                    injectReadFailureForTesting(100, EIO);
                return true;
            });
        injectReadFailureForTesting(-1, 0);
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.message, "Error: cannot read \"" + package + "\": Input/output error");
        // The blocks before the failing one stay; the failing block writes nothing.
        const std::size_t from = c.phase == RunPhase::SwupCopy ? 0 : 9000;
        EXPECT_EQ(readFile(path(c.output)), slice(content, from, from + c.written));
    }
}

TEST_F(ExtractionRunFailure, FailingCloseIsNoSuccess)
{
    injectCloseFailureForTesting(EIO);
    const RunOutcome outcome = ExtractionRun({1, 0, package, path("p.xbi"), ""}, {});
    EXPECT_EQ(outcome.exit, RunExit::Failure);
    EXPECT_EQ(outcome.message, "Error: cannot close \"" + path("p.xbi") + "\": Input/output error");

    injectCloseFailureForTesting(EINTR);
    EXPECT_EQ(ExtractionRun({1, 0, package, path("p.xbi"), ""}, {}).exit, RunExit::Failure);
}

TEST_F(ExtractionRunFailure, StopAfterAnyStepClosesEverythingAndKeepsTheBytes)
{
    struct {
        const char* name;
        RunPhase phase;
        std::int64_t at;
        std::int64_t xbiBytes; // -1: not created
        std::int64_t swupBytes;
    } const cases[] = {
        {"in the search", RunPhase::Search, 8192, -1, -1},
        {"in the SWUP copy", RunPhase::SwupCopy, 8192, 0, 8192},
        {"after the SWUP copy", RunPhase::SwupCopy, 9000, 0, 9000},
        {"in the XBI copy", RunPhase::XbiCopy, 8192, 8192, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("p.xbi"));
        fs::remove(path("p.ex_"));
        int stepsAfterStop = 0;
        bool stoppedOnce = false;
        const RunOutcome outcome =
            extractionRunWithProgress({1, 1, package, path("p.xbi"), path("p.ex_")}, [&](const RunProgress& progress) {
                if (stoppedOnce)
                    ++stepsAfterStop;
                stoppedOnce = stoppedOnce || (progress.phase == c.phase && progress.done == c.at);
                return !stoppedOnce;
            });
        EXPECT_EQ(outcome.exit, RunExit::Stopped);
        EXPECT_EQ(outcome.message, "");
        EXPECT_EQ(stepsAfterStop, 0);
        EXPECT_EQ(fs::exists(path("p.xbi")) ? std::int64_t(fs::file_size(path("p.xbi"))) : -1, c.xbiBytes);
        EXPECT_EQ(fs::exists(path("p.ex_")) ? std::int64_t(fs::file_size(path("p.ex_"))) : -1, c.swupBytes);
    }
}

class OutputClash : public ExtractionRunFailure {
protected:
    void expectRefused(const RunRequest& request, const std::string& description)
    {
        const auto before = fs::exists(path("other.bin")) ? readFile(path("other.bin")) : Bytes{};
        const RunOutcome outcome = ExtractionRun(request, {});
        EXPECT_EQ(outcome.exit, RunExit::Failure);
        EXPECT_EQ(outcome.message, "Error: " + description);
        EXPECT_EQ(outcome.error.number, kErrorOutputClash);
        EXPECT_EQ(outcome.error.source, "trovik.ExtractionRun");
        if (fs::exists(path("other.bin"))) {
            EXPECT_EQ(readFile(path("other.bin")), before);
        }
    }
};

TEST_F(OutputClash, OutputThatIsThePackageItselfIsRefused)
{
    fs::create_symlink(package, dir / "link.exe");
    fs::create_hard_link(package, dir / "hard.exe");
    fs::create_directory(dir / "sub");
    const std::string spellings[] = {package, path("link.exe"), path("hard.exe"), path("sub/../p.exe"),
                                     path("./p.exe")};
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        expectRefused({1, 0, package, spelling, ""}, "the XBI file \"" + spelling + "\" is the package \"" + package + "\" itself");
        expectRefused({0, 1, package, "", spelling}, "the SWUP file \"" + spelling + "\" is the package \"" + package + "\" itself");
    }
    // Reached through a symlink the other way round, and through a relative spelling.
    expectRefused({1, 0, path("link.exe"), package, ""},
                  "the XBI file \"" + package + "\" is the package \"" + path("link.exe") + "\" itself");
    const std::string cwd = fs::current_path();
    fs::current_path(dir.path());
    expectRefused({0, 1, "p.exe", "", package}, "the SWUP file \"" + package + "\" is the package \"p.exe\" itself");
    fs::current_path(cwd);
}

TEST_F(OutputClash, TwoOutputsThatAreOneFileAreRefused)
{
    writeFile(path("other.bin"), filler(77));
    fs::create_hard_link(path("other.bin"), dir / "other-hard.bin");
    fs::create_symlink(path("other.bin"), dir / "other-link.bin");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "alias");
    fs::create_symlink(path("real/target.bin"), dir / "dangling.bin");
    struct {
        std::string xbi, swup;
    } const cases[] = {
        {path("other.bin"), path("other.bin")},               // exists, same spelling
        {path("other.bin"), path("other-hard.bin")},          // hard link
        {path("other-link.bin"), path("other.bin")},          // symlink
        {path("new.bin"), path("new.bin")},                   // not there yet
        {path("new.bin"), path("real/../new.bin")},           // not there yet, other spelling
        {path("alias/new.bin"), path("real/new.bin")},        // through a symlinked folder
        {path("dangling.bin"), path("real/target.bin")},      // a symlink whose target is still to be made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xbi + " / " + c.swup);
        expectRefused({1, 1, package, c.xbi, c.swup},
                      "the XBI file \"" + c.xbi + "\" and the SWUP file \"" + c.swup + "\" are the same file");
        EXPECT_FALSE(fs::exists(path("new.bin")));
        EXPECT_FALSE(fs::exists(path("real/target.bin")));
    }
}

TEST_F(OutputClash, SameFileIsFineWhenOneOutputIsOff)
{
    EXPECT_EQ(ExtractionRun({1, 0, package, path("same.bin"), path("same.bin")}, {}).exit, RunExit::Success);
    EXPECT_EQ(ExtractionRun({0, 1, package, package, path("p.ex_")}, {}).exit, RunExit::Success);
    EXPECT_EQ(readFile(path("same.bin")), slice(content, 9000, content.size()));
}

TEST_F(OutputClash, IsCheckedBeforeTheSearch)
{
    writeFile(path("plain.bin"), filler(100));
    const RunOutcome outcome = ExtractionRun({1, 0, path("plain.bin"), path("plain.bin"), ""}, {});
    EXPECT_EQ(outcome.error.number, kErrorOutputClash);
    EXPECT_EQ(readFile(path("plain.bin")), filler(100));
}

} // namespace
} // namespace trovik::test
