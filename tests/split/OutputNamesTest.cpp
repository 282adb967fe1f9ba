// SPDX-License-Identifier: GPL-3.0-or-later
// Which file an output's name reaches, and which names a run may take: kept partials, names of
// open descriptors, hidden names, symlinks in shared folders.
#include "FileIdentity.h"
#include "OutputFile.h"
#include "RunNames.h"
#include "SplitTestSupport.h"
#include "SystemCallFaults.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// Runs the extraction on real files in a temporary folder, with output names that are taken, very
// long, linked or bound to a descriptor, and compares messages and folder contents with what is
// expected. The OutputNames fixture supplies the package and checks after each test that no
// descriptor stayed open. Some cases arm a system call to fail; such a fault outlasts the call
// that armed it, so it has to be cleared before the next case. The FileIdentity tests at the end
// run no extraction and ask the functions that resolve names directly.
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A package with the marker at 9,000 and a 20,031-byte XBI part.
class OutputNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = concat({filler(9000), marker(), filler(20000)});
        package = path("p.exe");
        writeFile(package, content);
        // Taken once the package is written. A test that opens descriptors itself has to close
        // them before TearDown compares the count.
        descriptorsBefore = openDescriptorCount();
    }
    void TearDown() override
    {
        // A failed assertion can leave a test with a fault still armed, and that fault would then
        // reach the next test.
        clearFaults();
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    Bytes xbiPart() const { return slice(content, 9000, content.size()); }

    // What the window's Quit does in the first XBI block: the run stops and keeps what it wrote.
    static RunOutcome quitInTheXbiCopy(RunRequest request)
    {
        request.keepPartOnStop = true;
        // The callback returns false at the first XBI step, which is reported after its block is
        // written. The kept part therefore holds 8,192 of the 20,031 bytes.
        return extractionRunWithProgress(
            request, [](const RunProgress& step) { return step.phase != RunPhase::XbiCopy; });
    }

    TempDir dir;
    Bytes content;
    std::string package;
    int descriptorsBefore = 0;
};

TEST_F(OutputNames, KeptPartTakesAFreeNameAndReplacesNoFile)
{
    struct Case {
        const char* name;
        std::string packageName;
        std::string xbiName;
        // Runs after the folder is emptied and the package written, so it can occupy names or arm
        // faults for this case alone.
        std::function<void()> arrange;
        std::string partName;
    };
    // The expected name is the output's name with .part, or with the first free number from .1 on.
    // A dangling symlink takes a name although nothing exists behind it, and a package called
    // fw.part takes the first choice of its own output fw. The last two cases make the ways of
    // renaming without replacement fail, and the result must stay the same.
    const Case cases[] = {
        {"the name is free", "p.exe", "p.xbi", [] {}, "p.xbi.part"},
        {"the user's own .part", "p.exe", "p.xbi", [&] { writeFile(path("p.xbi.part"), filler(900, 4)); },
            "p.xbi.part.1"},
        {"two taken", "p.exe", "p.xbi",
            [&] {
                writeFile(path("p.xbi.part"), filler(900, 4));
                writeFile(path("p.xbi.part.1"), filler(800, 5));
            },
            "p.xbi.part.2"},
        {"a dangling symlink", "p.exe", "p.xbi", [&] { fs::create_symlink("nowhere", path("p.xbi.part")); },
            "p.xbi.part.1"},
        {"the package is fw.part and its XBI fw", "fw.part", "fw", [] {}, "fw.part.1"},
        {"no rename that refuses to replace", "p.exe", "p.xbi",
            [&] {
                writeFile(path("p.xbi.part"), filler(900, 4));
                armFault(Call::RenameFlags, "", EINVAL);
            },
            "p.xbi.part.1"},
        {"neither that rename nor hard links", "p.exe", "p.xbi",
            [&] {
                writeFile(path("p.xbi.part"), filler(900, 4));
                armFault(Call::RenameFlags, "", EINVAL);
                // With the hard link refused as well, the run must still find a way to
                // p.xbi.part.1 that leaves the user's p.xbi.part alone.
                armFault(Call::Link, "", EPERM);
            },
            "p.xbi.part.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also removes the package from SetUp, since a case may give its package another
        // name.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::remove(entry.path());
        writeFile(path(c.packageName), content);
        c.arrange();
        // Taken after the arrangement and before the run, so it holds the package and the files
        // that must survive.
        auto expected = contentOf(dir.path());
        const RunOutcome outcome = quitInTheXbiCopy({1, 0, path(c.packageName), path(c.xbiName), ""});
        clearFaults();
        EXPECT_EQ(outcome.exit, RunExit::Stopped);
        // One entry is added to the snapshot: the first block of the XBI part, bytes 9,000 to
        // 17,191 of the package.
        expected[c.partName] = text(slice(content, 9000, 9000 + 8192));
        // Comparing the whole folder also catches a temporary left behind, an output under its
        // final name and a change to a file that was there before.
        EXPECT_EQ(contentOf(dir.path()), expected);
    }
}

TEST_F(OutputNames, KeepAsPartTellsWhereThePartWentAlsoForALongName)
{
    const std::string longName(250, 'n');
    for (const std::string& name : {std::string("p.xbi"), longName}) {
        SCOPED_TRACE(name.size());
        Error error;
        writeFile(path(name + ".part"), filler(10, 4)); // taken: the next name is too long for a long one
        OutputFile output = OutputFile::open(path(name), std::nullopt, error);
        ASSERT_TRUE(output.isOpen()) << rules::errorMessage(error);
        ASSERT_TRUE(output.file().writeAll(content.data(), 100, error));
        const std::string kept = output.keepAsPart();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(fs::path(kept).parent_path(), dir.path());
        EXPECT_LE(fs::path(kept).filename().string().size(), 255u);
        EXPECT_EQ(readFile(kept), slice(content, 0, 100));
        EXPECT_FALSE(fs::exists(path(temporaryName(name))));
    }
    EXPECT_EQ(readFile(path("p.xbi.part")), filler(10, 4));
    EXPECT_EQ(readFile(path("p.xbi.part.1")), slice(content, 0, 100));
}

// A shell's "> log", ">> log" or "1<> log" hands the run a descriptor; the run writes through it
// from where it stands and never cuts or replaces the file behind it.
TEST_F(OutputNames, NameOfAnOpenDescriptorIsWrittenThroughIt)
{
    const std::string older(40000, 'o');
    const struct {
        const char* name;
        int flags;
        off_t position;
        std::function<std::string(int)> spelling;
        std::string expected;
    } cases[] = {
        {"/proc/self/fd, appending", O_APPEND, 0, [](int fd) { return "/proc/self/fd/" + std::to_string(fd); },
            older + text(xbiPart())},
        {"/dev/fd, appending", O_APPEND, 0, [](int fd) { return "/dev/fd/" + std::to_string(fd); },
            older + text(xbiPart())},
        {"/proc/PID/fd, appending", O_APPEND, 0,
            [](int fd) { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd); },
            older + text(xbiPart())},
        {"a symlink to /dev/fd, appending", O_APPEND, 0,
            [&](int fd) {
                fs::create_symlink("/dev/fd/" + std::to_string(fd), path("to-fd"));
                return path("to-fd");
            },
            older + text(xbiPart())},
        {"/dev/fd, in place from the position", 0, 100, [](int fd) { return "/dev/fd/" + std::to_string(fd); },
            older.substr(0, 100) + text(xbiPart()) + older.substr(100 + xbiPart().size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("to-fd"));
        writeFile(path("log"), bytesOf(older));
        const auto before = fs::status(path("log"));
        struct stat opened {};
        const int fd = ::open(path("log").c_str(), O_WRONLY | O_CLOEXEC | c.flags);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, c.position, SEEK_SET), c.position);
        ASSERT_EQ(::fstat(fd, &opened), 0);
        const RunOutcome outcome = ExtractionRun({1, 0, package, c.spelling(fd), ""}, {});
        struct stat named {};
        ASSERT_EQ(::stat(path("log").c_str(), &named), 0);
        ::close(fd);
        EXPECT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
        EXPECT_EQ(text(readFile(path("log"))), c.expected);
        EXPECT_EQ(named.st_ino, opened.st_ino) << "the file was replaced";
        EXPECT_FALSE(fs::exists(path(temporaryName("log"))));
    }

    // One open on the package itself would have the run append to what it reads.
    const int onPackage = ::open(package.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(onPackage, 0);
    const std::string packageByDescriptor = "/dev/fd/" + std::to_string(onPackage);
    const RunOutcome intoPackage = ExtractionRun({1, 0, package, packageByDescriptor, ""}, {});
    ::close(onPackage);
    EXPECT_EQ(windowText(intoPackage),
              "Error: the XBI file \"" + packageByDescriptor + "\" is the package \"" + package + "\" itself");
    EXPECT_EQ(readFile(package), content);

    // A descriptor that cannot take the bytes is refused before anything is written.
    const int readOnly = ::open(path("log").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    for (const int fd : {readOnly, 999}) {
        const std::string name = "/dev/fd/" + std::to_string(fd);
        const RunOutcome outcome = ExtractionRun({1, 0, package, name, ""}, {});
        EXPECT_EQ(windowText(outcome), "Error: cannot open \"" + name + "\": Bad file descriptor");
    }
    ::close(readOnly);
}

TEST_F(OutputNames, LongNamesThatShareTheirStartGetTheirOwnTemporaries)
{
    const std::string common(243, 'f');
    const std::string xbi = common + "-first.xbi";
    const std::string swup = common + "-second.ex_";
    EXPECT_NE(temporaryName(xbi), temporaryName(swup));
    const RunOutcome outcome = ExtractionRun({1, 1, package, path(xbi), path(swup)}, {});
    ASSERT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
    EXPECT_EQ(readFile(path(xbi)), xbiPart());
    EXPECT_EQ(readFile(path(swup)), slice(content, 0, 9000));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);

    // A name of two-byte characters is shortened between characters, not inside one.
    std::string umlauts;
    for (int i = 0; i < 125; ++i)
        umlauts += "\xC3\xA4";
    for (const std::string& name : {umlauts, "x" + umlauts}) {
        const std::string temporary = temporaryName(name);
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(isUtf8(temporary)) << temporary;
    }
}

TEST_F(OutputNames, PackageAtAHiddenNameOfItsOutputIsRefusedAndStays)
{
    const std::string output = path("t.xbi");
    for (const std::string& hidden : {temporaryName("t.xbi"), std::string(".t.xbi.trovik-old")}) {
        for (const bool hardLink : {false, true}) {
            SCOPED_TRACE(hidden + (hardLink ? " as a hard link of the package" : " as the package's name"));
            for (const auto& entry : fs::directory_iterator(dir.path()))
                fs::remove(entry.path());
            writeFile(path(hidden), content);
            if (hardLink)
                fs::create_hard_link(path(hidden), package);
            const std::string given = hardLink ? package : path(hidden);
            const auto before = contentOf(dir.path());
            const RunOutcome outcome = ExtractionRun({1, 0, given, output, ""}, {});
            EXPECT_EQ(outcome.exit, RunExit::Failure);
            EXPECT_EQ(outcome.error.number, kErrorOutputClash);
            EXPECT_EQ(windowText(outcome), "Error: cannot write \"" + output + "\": the package is at \"" + path(hidden)
                                           + "\", the name this output is written under until it is complete");
            EXPECT_EQ(contentOf(dir.path()), before);
        }
    }
}

TEST_F(OutputNames, LeftOverTemporaryThatCannotGoIsReportedWithItsOwnReason)
{
    const std::string temporary = path(temporaryName("p.xbi"));
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    } cases[] = {
        {"removal not allowed",
         [&] {
             writeFile(temporary, filler(10));
             armFault(Call::Unlink, temporaryName("p.xbi"), EPERM);
         },
         "Operation not permitted"},
        {"a folder at the name", [&] { fs::create_directory(temporary); }, "File exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temporary);
        c.arrange();
        const RunOutcome outcome = ExtractionRun({1, 0, package, path("p.xbi"), ""}, {});
        clearFaults();
        EXPECT_EQ(windowText(outcome), "Error: cannot create the new file beside \"" + path("p.xbi") + "\": " + c.reason);
        EXPECT_FALSE(fs::exists(path("p.xbi")));
    }
}

// In /tmp and its like anyone may plant a symlink at a name another user is about to write; the
// kernel follows such a link only for its owner or the folder's owner, and so does the run.
TEST_F(OutputNames, SymlinkInASharedStickyFolderIsFollowedOnlyForItsOwnerOrTheFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a symlink and a folder to other users needs root";
    constexpr uid_t kFolderOwner = 64001;
    constexpr uid_t kStranger = 64002;
    const std::string victim = path("victim");
    const struct {
        const char* name;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"a stranger's link in a sticky folder", 01777, kStranger, false},
        {"the folder owner's link", 01777, kFolderOwner, true},
        {"the caller's own link", 01777, 0, true},
        {"a stranger's link in a folder that is not sticky", 0777, kStranger, true},
        {"a stranger's link in a sticky folder that others cannot write", 01775, kStranger, true},
    };
    const fs::path shared = dir / "shared";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(shared);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        writeFile(victim, filler(700, 6));
        fs::create_symlink(victim, shared / "p.xbi");
        ASSERT_EQ(::lchown((shared / "p.xbi").c_str(), c.linkOwner, c.linkOwner), 0);
        const std::string output = (shared / "p.xbi").string();
        const RunOutcome outcome = ExtractionRun({1, 0, package, output, ""}, {});
        if (c.followed) {
            EXPECT_EQ(outcome.exit, RunExit::Success) << windowText(outcome);
            EXPECT_EQ(readFile(victim), xbiPart());
        } else {
            EXPECT_EQ(windowText(outcome), "Error: cannot open \"" + output
                                           + "\": it is a symlink of another user in a folder that everyone may write "
                                             "to; it is not followed");
            EXPECT_EQ(readFile(victim), filler(700, 6));
        }
        EXPECT_TRUE(fs::is_symlink(shared / "p.xbi"));
    }
}

// True when both names lead to one file, or to one name not yet there, however they are spelled.
bool leadToOneFile(const std::string& a, const std::string& b)
{
    const std::optional<FileIdentity> first = systemFileSystem().identityOf(a);
    const std::optional<FileIdentity> second = systemFileSystem().identityOf(b);
    return first && second && *first == *second;
}

TEST(Resolver, NamesLeadToOneFileHoweverTheyAreSpelled)
{
    TempDir dir;
    const auto at = [&](const char* name) { return (dir / name).string(); };
    writeFile(dir / "file", filler(10));
    writeFile(dir / "other", filler(10));
    fs::create_hard_link(dir / "file", dir / "hard");
    fs::create_symlink("file", dir / "soft");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink("real", dir / "alias");
    fs::create_symlink("real/later", dir / "dangling");
    const int fd = ::open(at("file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        std::string a, b;
        bool one;
    } cases[] = {
        {at("file"), at("hard"), true},
        {at("file"), at("soft"), true},
        {at("file"), at("real/../file"), true},
        {at("file"), (dir.path() / "." / "file").string(), true},
        {at("file"), "/dev/fd/" + std::to_string(fd), true},
        {at("alias/new"), at("real/new"), true},
        {at("dangling"), at("real/later"), true},
        {at("real/new"), at("real/../real/new"), true},
        {at("real/new/"), at("real/new"), true},
        {at("file"), at("other"), false},
        {at("new"), at("new2"), false},
        {at("real/new"), at("new"), false},
        {at("file/new"), at("file/new"), false}, // no folder to hold them
        {at("nowhere/new"), at("nowhere/new"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(leadToOneFile(c.a, c.b), c.one);
    }
    ::close(fd);
}

// What each name is, as every caller (the run, the dry run, the name making, the clash checks)
// is told it, and why a name leads nowhere, with the folder that is missing.
TEST(Resolver, KindOfPlaceOrWhyThereIsNone)
{
    TempDir dir;
    const auto at = [&](const std::string& name) { return (dir / name).string(); };
    writeFile(dir / "file", filler(10));
    fs::create_directory(dir / "real");
    fs::create_symlink("gone/fw.xbi", dir / "dangling");
    fs::create_symlink("loop", dir / "loop");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::optional<PlaceKind> kind; // none: it leads nowhere
        std::string folder = "";
        std::string name = "";
        int number = 0;
        std::string missingFolder = "";
    } cases[] = {
        {at("file"), PlaceKind::RegularFile, dir.path().string(), "file"},
        {at("real"), PlaceKind::Folder, dir.path().string(), "real"},
        {at("real/"), PlaceKind::Folder, at("real/"), "."},
        {at("new"), PlaceKind::Missing, dir.path().string(), "new"},
        {at("new/"), PlaceKind::Missing, dir.path().string(), "new"},
        {at("dangling"), std::nullopt, "", "", ENOENT, at("gone")},
        {at("no/new/"), std::nullopt, "", "", ENOENT, at("no/new")},
        {at("no/deeper/new"), std::nullopt, "", "", ENOENT, at("no/deeper")},
        {at("file/new"), std::nullopt, "", "", ENOTDIR},
        {at("loop"), std::nullopt, "", "", ELOOP},
        {"", std::nullopt, "", "", ENOENT},
        {at("fifo"), PlaceKind::Other, dir.path().string(), "fifo"},
        {"/dev/null", PlaceKind::Other, "/dev", "null"},
        {"/proc/self/status", PlaceKind::Other, "/proc/self", "status"},
        {"/proc/self/new", PlaceKind::Other, "/proc/self", "new"},
        {"/dev/stdout", PlaceKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Place place;
        Error failure;
        ASSERT_EQ(systemFileSystem().resolve(c.path, place, failure), c.kind.has_value()) << failure.number;
        if (c.kind) {
            EXPECT_EQ(place.kind, *c.kind);
            EXPECT_EQ(place.folder, c.folder);
            EXPECT_EQ(place.name, c.name);
        } else {
            EXPECT_EQ(failure.number, c.number);
            EXPECT_EQ(failure.missingFolder, c.missingFolder);
        }
    }
}

TEST(Resolver, NamesOfThisProcesssDescriptorsLeadToTheDescriptor)
{
    TempDir dir;
    fs::create_symlink("/dev/stdout", dir / "out");
    const struct {
        std::string path;
        int descriptor;
        int number;
    } cases[] = {
        {"/dev/stdout", 1, 0},
        {"/dev/stderr", 2, 0},
        {"/dev/fd/0", 0, 0},
        {"/proc/self/fd/2", 2, 0},
        {"/proc/thread-self/fd/1", 1, 0},
        {"/proc/" + std::to_string(::getpid()) + "/fd/1", 1, 0},
        {(dir / "out").string(), 1, 0},
        {"/dev/fd/999", -1, EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        NamedPlace named;
        Error failure;
        EXPECT_EQ(locateName(c.path, named, failure), c.number == 0);
        EXPECT_EQ(failure.number, c.number);
        EXPECT_EQ(named.descriptor, c.descriptor);
        if (c.descriptor >= 0) {
            struct stat open {};
            ASSERT_EQ(::fstat(c.descriptor, &open), 0);
            EXPECT_EQ(named.place.kind, PlaceKind::Other);
            EXPECT_EQ(named.place.identity, identityOf(open));
        }
    }
}

} // namespace
} // namespace trovik::test
