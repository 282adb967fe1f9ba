// SPDX-License-Identifier: GPL-3.0-or-later
// Times trovik-split on one package given three ways, in interleaved rounds: named as a file, and
// as "-" with standard input a pipe filled by cat ("cat PACKAGE | trovik-split - ...") or by a
// child that splices the file into the pipe, which costs the pipe's writer next to nothing, so
// that its figure is trovik-split's own. Each figure is the wall time from starting the programs
// to the end of the last. Prints figures; passes or fails nothing.

#include "BenchPackage.h"
#include "Marker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares how long trovik-split takes to read a package from a file and from a pipe. fromFile and
// fromPipe each start the programs, wait for them and return the wall time; start launches a
// program with chosen standard streams, and finish ends the benchmark when one fails. main makes
// the package, runs two untimed warm-ups and then collects one time of each way per round, so that
// the three lists stay in step and can be divided round by round. The end of main reduces them to
// medians and ratios.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using trovik::bench::median;

struct Options {
    // The command line gives sizes in MiB, while these fields hold bytes: --size 512 becomes 512
    // << 20 = 536870912.
    std::int64_t size = std::int64_t(512) << 20;
    std::int64_t markerAt = std::int64_t(1) << 20;
    fs::path folder = fs::temp_directory_path();
    // The number of rounds, each of which times all three ways once. parse keeps it at 1 or more,
    // as the medians need at least one time.
    int pairs = 9;
    std::string tool = TROVIK_SPLIT_EXE;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "trovik_stdin_bench: %s\n"
                 "Usage: trovik_stdin_bench [--size MiB] [--marker-at MiB] [--dir FOLDER] [--rounds N] [--tool PATH]\n"
                 "  Defaults: --size 512 --marker-at 1, the system's temporary folder, 9 rounds, the\n"
                 "  trovik-split built beside it.\n",
                 problem);
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Each option takes a value, so words are read in pairs; a lone last word is refused here
        // before its name is looked at.
        if (i + 1 >= argc)
            usage(("'" + word + "' needs a value").c_str());
        const char* value = argv[++i];
        if (word == "--size")
            options.size = std::atoll(value) << 20;
        else if (word == "--marker-at")
            options.markerAt = std::atoll(value) << 20;
        else if (word == "--dir")
            options.folder = value;
        else if (word == "--rounds")
            options.pairs = std::max(1, std::atoi(value));
        else if (word == "--tool")
            options.tool = value;
        else
            usage(("unknown option '" + word + "'").c_str());
    }
    if (options.markerAt + static_cast<std::int64_t>(trovik::kMarkerLength) > options.size)
        usage("the marker must lie inside the package");
    return options;
}

// Starts a program found through PATH and returns without waiting, so each id must go to finish. A
// negative input or output leaves the child this process's own stream.
pid_t start(std::vector<std::string> words, int input, int output)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so the child keeps this end as its standard input
    // while the original descriptor closes.
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        usage(("cannot start " + words[0]).c_str());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void finish(pid_t pid, const char* what)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal counts as failure too, such as cat's SIGPIPE when its reader quits early.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "trovik_stdin_bench: %s failed\n", what);
        std::exit(1);
    }
}

double fromFile(const Options& options, const fs::path& package, const fs::path& xbi, const fs::path& swup)
{
    // Starting and ending the process counts, as it does in fromPipe, so that the times can be
    // compared.
    const Clock::time_point begin = Clock::now();
    finish(start({options.tool, "--xbi", xbi.string(), "--swup", swup.string(), package.string()}, -1, -1),
           "trovik-split PACKAGE");
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// A writer that moves the package's pages into the pipe without copying them, as fast as any
// program could fill it.
pid_t spliceInto(const fs::path& package, int pipe)
{
    // The parent goes back to fromPipe with the child's id; the child never returns and stays in
    // the loop below until it exits.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const int file = ::open(package.c_str(), O_RDONLY);
    ::fcntl(pipe, F_SETPIPE_SZ, 1 << 20);
    for (;;) {
        // With no offset given, splice moves through the file by the descriptor's own position. 0
        // is the end of the file; a failed open shows up here as -1 and becomes exit code 1, which
        // finish reports.
        const ssize_t moved = ::splice(file, nullptr, pipe, nullptr, std::size_t(1) << 20, SPLICE_F_MOVE);
        // _exit leaves out the exit handlers and stream buffers copied from the parent, which are
        // the parent's to run and flush.
        if (moved <= 0)
            ::_exit(moved == 0 ? 0 : 1);
    }
}

enum class Writer { Cat, Splice };

double fromPipe(const Options& options, const fs::path& package, const fs::path& xbi, const fs::path& swup,
                Writer writer)
{
    const Clock::time_point begin = Clock::now();
    int ends[2];
    // Close-on-exec keeps each started program to the one end it was given. If trovik-split
    // inherited the write end as well, it would wait for an end of input that it was itself
    // holding off.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        usage("cannot make a pipe");
    const pid_t cat = writer == Writer::Cat ? start({"cat", package.string()}, -1, ends[1])
                                            : spliceInto(package, ends[1]);
    // The writer may be running already; once the pipe is full it blocks until this reader drains
    // it.
    const pid_t split = start({options.tool, "--xbi", xbi.string(), "--swup", swup.string(), "-"}, ends[0], -1);
    ::close(ends[0]);
    ::close(ends[1]);
    // This process has closed both its ends by now. With the write end still open here,
    // trovik-split would never see the end of its input and this wait would not return.
    finish(split, "trovik-split -");
    finish(cat, writer == Writer::Cat ? "cat" : "the splicing writer");
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void print(const char* name, const std::vector<double>& seconds, std::int64_t size)
{
    const auto [least, most] = std::minmax_element(seconds.begin(), seconds.end());
    const double typical = median(seconds);
    // The rate comes from the median: 536870912 bytes in 0.5 s print as 1074 MB/s.
    std::printf("%-34s median %8.3f s  (min %.3f, max %.3f)  %7.0f MB/s\n", name, typical, *least, *most,
                static_cast<double>(size) / typical / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const fs::path folder = options.folder / ("trovik-stdin-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path package = folder / "package.exe";
    if (!trovik::bench::makePackage(package, options.size, options.markerAt, trovik::bench::Filling::Noise))
        usage("cannot make the package");
    const fs::path xbi = folder / "package.xbi";
    const fs::path swup = folder / "package.ex_";
    // Warms the page cache and makes the outputs exist, so that every timed run replaces them.
    fromFile(options, package, xbi, swup);
    fromPipe(options, package, xbi, swup, Writer::Cat);

    std::vector<double> files, cats, splices, catRatios, spliceRatios;
    for (int round = 0; round < options.pairs; ++round) {
        // The order turns each round, so that none always meets another's write-back.
        for (int turn = 0; turn < 3; ++turn) {
            // Round 0 runs the cases as 0, 1, 2, round 1 as 1, 2, 0 and round 2 as 2, 0, 1.
            switch ((round + turn) % 3) {
            case 0: files.push_back(fromFile(options, package, xbi, swup)); break;
            case 1: cats.push_back(fromPipe(options, package, xbi, swup, Writer::Cat)); break;
            case 2: splices.push_back(fromPipe(options, package, xbi, swup, Writer::Splice)); break;
            }
        }
        // Each list has gained one time in this round, so back() pairs times taken close together,
        // and a slow spell of the machine tends to weigh on both sides of the ratio.
        catRatios.push_back(cats.back() / files.back());
        spliceRatios.push_back(splices.back() / files.back());
    }
    std::printf("package %lld MiB, marker at %lld MiB, in %s, %d interleaved rounds\n",
                static_cast<long long>(options.size >> 20), static_cast<long long>(options.markerAt >> 20),
                options.folder.c_str(), options.pairs);
    print("trovik-split PACKAGE", files, options.size);
    print("cat PACKAGE | trovik-split -", cats, options.size);
    print("splice PACKAGE | trovik-split -", splices, options.size);
    for (const auto& [name, ratios, times] :
         {std::tuple{"cat pipe / file", &catRatios, &cats}, std::tuple{"spliced pipe / file", &spliceRatios, &splices}}) {
        // The two ratios can differ: files of 1, 2, 3 s and pipes of 3, 2, 3 s have medians with
        // the ratio 3 / 2 = 1.5, while the rounds give 3, 1, 1 and so a median of 1.
        const auto [least, most] = std::minmax_element(ratios->begin(), ratios->end());
        std::printf("%-20s ratio of the medians %.3f; per round median %.3f (min %.3f, max %.3f)\n", name,
                    median(*times) / median(files), median(*ratios), *least, *most);
    }
    fs::remove_all(folder);
    return 0;
}
