// SPDX-License-Identifier: GPL-3.0-or-later
// trovik-split as a shell and other users meet it: which file each output reaches.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs trovik-split through bash in a temporary folder and checks the exit status, the messages
// and the bytes of the files it leaves. The packages are put together from known parts, so the
// expected XBI and SWUP outputs are at hand as constants. Snapshots of the whole folder show that
// a refused batch changes nothing, and a log file with older content shows how output to a
// redirected descriptor lands. The last tests make real user accounts, run the tool as one of them
// and look at the owner, group and mode of the replaced file; they are skipped without root.
extern char** environ;

namespace trovik::test {
namespace {

namespace fs = std::filesystem;

// The status is the exit code, or 128 plus the signal number if a signal ended the shell; -1
// stands until one is known.
struct ShellResult {
    int status = -1;
    std::string err;
};

// Runs a bash script in folder, with $SPLIT naming trovik-split; what it writes to standard error
// comes back (standard output goes where the script sends it).
ShellResult runShell(const std::string& script, const fs::path& folder)
{
    int err[2];
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: standard error becomes the write
    // end of the pipe, then the read end, which only the parent needs, is closed.
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // Only the child changes folder, so relative names in the script resolve there and the test
    // program stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The path of the tool is joined in as a string literal. SPLIT is a plain shell variable, not
    // exported, so the script's own bash has to expand it.
    const std::string withTool = "SPLIT='" TROVIK_SPLIT_EXE "'; " + script;
    char bash[] = "/bin/bash";
    char command[] = "-c";
    std::string body = withTool;
    char* argv[] = {bash, command, body.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/bash", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    ShellResult result;
    // Reading comes before waiting: a child that writes more than the pipe holds would otherwise
    // block while the parent waits for it. The parent's write end is closed by now, as the pipe
    // would never reach its end with it open.
    result.err = readToEnd(err[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 2 gives 2, and an end by signal 9 gives 137, as a shell reports it.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every name below root with its content; symlinks as their target.
std::map<std::string, Bytes> treeOf(const fs::path& root)
{
    std::map<std::string, Bytes> all;
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = fs::relative(entry->path(), root).string();
        // Links are asked about first because is_regular_file() follows them; a link replaced by a
        // copy of its target would otherwise go unnoticed.
        if (entry->is_symlink()) {
            const std::string target = fs::read_symlink(entry->path()).string();
            all[name] = Bytes(target.begin(), target.end());
            entry.disable_recursion_pending();
        } else if (entry->is_regular_file()) {
            all[name] = readFile(entry->path());
        } else {
            // Folders have no content to record, but their names still count in a comparison.
            all[name] = {};
        }
    }
    return all;
}

// Two packages; A's parts apart as well.
const Bytes kSwupA = filler(10000);
// The XBI part begins with the marker, and all that precedes it in a package is the SWUP part:
// 10000 bytes in A, 500 in B.
const Bytes kXbiA = concat({marker(), filler(20000, 9)});
const Bytes kA = concat({kSwupA, kXbiA});
const Bytes kB = concat({filler(500, 3), marker(), filler(9000, 12)});

// Packages whose XBI files would be one file, however the names are spelled: nothing runs.
TEST(OutputTargets, BatchRefusesPackagesWhoseOutputsMeetByAnySpelling)
{
    // The XBI file is named after its package by default, so link/up.exe and real/up.bin both lead
    // to real/up.xbi. The arrange script runs before the tool and sets up the links between
    // outputs.
    const struct {
        const char* name;
        std::string arrange;
        std::string packages;
    } cases[] = {
        {"through a symlinked folder", "", "link/up.exe real/up.bin"},
        {"an older output and its hard link", "echo older > a.xbi; ln a.xbi b.xbi", "a.exe b.exe"},
        {"an older output and a symlink to it", "echo older > a.xbi; ln -s a.xbi b.xbi", "a.exe b.exe"},
        {"a symlink to the other's new output", "ln -s a.xbi b.xbi", "a.exe b.exe"},
        {"an output that is the other package through a symlinked folder", "", "link/x.exe real/x.xbi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "a.exe", kA);
        writeFile(dir / "b.exe", kB);
        fs::create_directory(dir / "real");
        writeFile(dir / "real/up.exe", kA);
        writeFile(dir / "real/up.bin", kB);
        writeFile(dir / "real/x.exe", kA);
        writeFile(dir / "real/x.xbi", kB);
        // The target is relative to the place of the link, so it means the folder real beside it.
        fs::create_directory_symlink("real", dir / "link");
        ASSERT_EQ(runShell(c.arrange, dir.path()).status, 0);
        // Taken after the arranging, so that the older outputs and links are part of what must
        // stay the same.
        const auto before = treeOf(dir.path());
        const ShellResult result = runShell("\"$SPLIT\" " + c.packages, dir.path());
        EXPECT_EQ(result.status, 2);
        // One refusal, then the usage error's pointer to --help.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
        EXPECT_NE(result.err.find("its XBI file"), std::string::npos) << result.err;
        EXPECT_EQ(treeOf(dir.path()), before) << "a run took place: " << result.err;
    }
}

// The man page promises that /dev/stdout and its like are the descriptor the shell handed over.
TEST(OutputTargets, RedirectedDescriptorNamesKeepWhatTheFileHeld)
{
    // This has to be longer than the XBI part: the 1<> case expects a rest of the older content,
    // and the subtraction of the sizes would wrap around otherwise.
    const Bytes older(30000, 'o');
    const Bytes& xbi = kXbiA;
    const Bytes& swup = kSwupA;
    // The redirection decides what stays: >> adds at the end, > empties the file before the tool
    // starts, and 1<> neither empties nor appends, so the output covers the first bytes and the
    // older tail remains.
    const struct {
        std::string command;
        Bytes log;
    } cases[] = {
        {"\"$SPLIT\" --xbi /dev/stdout p.exe >> log", older + xbi},
        {"\"$SPLIT\" --no-xbi --swup /dev/stderr p.exe 2>> log", older + swup},
        {"\"$SPLIT\" --xbi /dev/fd/3 p.exe 3>> log", older + xbi},
        {"\"$SPLIT\" --xbi /proc/self/fd/1 p.exe 1<> log", xbi + Bytes(older.size() - xbi.size(), 'o')},
        {"\"$SPLIT\" --xbi /dev/stdout p.exe > log", xbi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        writeFile(dir / "p.exe", kA);
        writeFile(dir / "log", older);
        const ShellResult result = runShell(c.command, dir.path());
        EXPECT_EQ(result.status, 0) << result.err;
        // In the /dev/stderr case messages would land in the log too, so equal content also means
        // that the tool printed none.
        EXPECT_EQ(readFile(dir / "log"), c.log);
        // Just p.exe and log: no further file may be left beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    }
}

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// alice owns the older output; bob replaces it. Both are in the group team; carol in none.
class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "making users for the test needs root";
        // At most five digits, so the account names stay short: process 123456 makes trvk-a23456.
        const std::string tag = std::to_string(::getpid() % 100000);
        alice = "trvk-a" + tag;
        bob = "trvk-b" + tag;
        team = "trvk-t" + tag;
        // The group comes first because useradd -G needs it to exist. With -U each user also gets
        // a group of the same name, which the test with alice's own group relies on.
        made = run("groupadd " + team) && run("useradd -M -U -G " + team + " " + alice)
            && run("useradd -M -U -G " + team + " " + bob);
        ASSERT_TRUE(made) << "cannot make the users";
        // The other users have to enter this folder and read the package in it.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                        | fs::perms::others_read | fs::perms::others_exec);
        writeFile(dir / "p.exe", kA);
        fs::permissions(dir / "p.exe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                                           | fs::perms::others_read);
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp as well, and then there are no accounts to remove.
        if (::geteuid() != 0)
            return;
        run("userdel " + alice);
        run("userdel " + bob);
        run("groupdel " + team);
    }
    static uid_t uidOf(const std::string& user) { return ::getpwnam(user.c_str())->pw_uid; }
    static gid_t gidOf(const std::string& group) { return ::getgrnam(group.c_str())->gr_gid; }
    // An output owned as given in a folder that bob may write to.
    fs::path olderOutput(const char* folder, const std::string& group, mode_t folderMode, mode_t mode)
    {
        const fs::path shared = dir / folder;
        fs::create_directory(shared);
        EXPECT_EQ(::chown(shared.c_str(), 0, gidOf(group)), 0);
        EXPECT_EQ(::chmod(shared.c_str(), folderMode), 0);
        const fs::path file = shared / "fw.xbi";
        writeFile(file, filler(5000, 2));
        EXPECT_EQ(::chown(file.c_str(), uidOf(alice), gidOf(group)), 0);
        // chmod sets the mode exactly, whatever the umask took away when the folder and the file
        // were created.
        EXPECT_EQ(::chmod(file.c_str(), mode), 0);
        return file;
    }
    ShellResult asUser(const std::string& user, const std::string& command)
    {
        // The outer bash runs as root and expands $SPLIT; only the single command after -- runs as
        // the user.
        return runShell("runuser -u " + user + " -- " + command, dir.path());
    }

    TempDir dir;
    std::string alice, bob, team;
    bool made = false;
};

TEST_F(TwoUsers, GroupMemberReplacingAnOutputKeepsItsGroupAndMode)
{
    // The folder's group may write, so bob can replace alice's file there as a member of team.
    const fs::path file = olderOutput("shared", team, 0770, 0660);
    const ShellResult result = asUser(bob, "\"$SPLIT\" --xbi shared/fw.xbi p.exe");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Without root bob cannot give a file to alice, so the replacement is his; the group can be
    // kept because he belongs to it.
    EXPECT_EQ(info.st_uid, uidOf(bob));
    EXPECT_EQ(info.st_gid, gidOf(team));
    // The mask drops the file type from st_mode and leaves the permission and special bits.
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(readFile(file), kXbiA);
    // Alice is no longer the owner and reads through the group now, so this fails if either the
    // group or its read bit is lost.
    EXPECT_EQ(asUser(alice, "head -c1 shared/fw.xbi >/dev/null").status, 0) << "the older file's owner cannot read it";
}

TEST_F(TwoUsers, OutputThatCanKeepNeitherOwnerNorGroupIsReplacedWithAWarning)
{
    // Writable by others, readable only by alice and her own group.
    const fs::path file = olderOutput("open", alice, 0777, 0642);
    // Bob is not in alice's group, so he can pass on neither her ownership nor that group; the
    // folder's mode 0777 still lets him replace the file.
    const ShellResult result = asUser(bob, "\"$SPLIT\" --xbi open/fw.xbi p.exe");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("trovik-split: open/fw.xbi: warning: "), std::string::npos) << result.err;
    // The warning must be the only line, and the exit status stays 0 despite it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uidOf(bob));
    EXPECT_EQ(info.st_mode & 07777, 0642u);
    EXPECT_EQ(readFile(file), kXbiA);
}

// A set-ID file of alice's that bob replaces: the new file is bob's, so it must not carry alice's
// set-user-ID bit, nor the set-group-ID bit of a group it could not keep; a group it keeps keeps
// its bit, also where bob's writes would make the kernel clear it (group execute set). Both the
// written and the empty (never written) part are looked at.
TEST_F(TwoUsers, SetIdBitsGoWithTheOwnerAndTheGroupThatCannotBeKept)
{
    writeFile(dir / "at0.exe", concat({marker(), filler(100)}));
    const struct {
        const char* folder;
        std::string group; // of the older file; bob is in team, not in alice's own group
        mode_t older;
        std::string options;
        std::string newGroup;
        mode_t replaced;
        Bytes content;
    } cases[] = {
        {"open", alice, 06777, "--xbi open/fw.xbi p.exe", bob, 0777, kXbiA},
        {"open", alice, 06777, "--no-xbi --swup open/fw.xbi at0.exe", bob, 0777, {}},
        // no group execute bit: the kernel keeps set-group-ID at a write then
        {"shared", team, 06760, "--xbi shared/fw.xbi p.exe", team, 02760, kXbiA},
        {"shared", team, 06770, "--no-xbi --swup shared/fw.xbi at0.exe", team, 02770, {}},
        {"shared", team, 06770, "--xbi shared/fw.xbi p.exe", team, 02770, kXbiA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path file = olderOutput(c.folder, c.group, 0777, c.older);
        const ShellResult result = asUser(bob, "\"$SPLIT\" " + c.options);
        EXPECT_EQ(result.status, 0) << result.err;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, uidOf(bob));
        EXPECT_EQ(info.st_gid, gidOf(c.newGroup));
        EXPECT_EQ(info.st_mode & 07777, c.replaced) << std::oct << (info.st_mode & 07777);
        EXPECT_EQ(readFile(file), c.content);
    }
}

} // namespace
} // namespace trovik::test
