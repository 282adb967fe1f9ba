// SPDX-License-Identifier: GPL-3.0-or-later
// Times the split of one package through the core, a plain 8 KiB read/write loop over the same
// bytes and cp, and measures the peak resident memory of trovik-split. Prints figures; passes or
// fails nothing.

#include "BenchPackage.h"
#include "ExtractionRun.h"
#include "Marker.h"
#include "RunMessages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds a package in a folder of its own, times six ways of reading it and writing it out again,
// and prints the best time of each. main wraps each way as a Contender, whose outputs timeInRounds
// removes before each timed run. A way that fails ends the program, so the figures shown come from
// runs that worked. The package has to be written and read through once before the rounds, so that
// no contender pays for fetching it from the disk.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::int64_t size = std::int64_t(1) << 30;
    std::int64_t markerAt = std::int64_t(1) << 20;
    // Negative means that no share was given and markerAt holds as it is.
    double markerAtShare = -1; // --marker-at N%: that share of the package, once its size is known
    fs::path folder = fs::temp_directory_path();
    bool sparse = false;
    int repeats = 3;
    std::string tool = TROVIK_SPLIT_EXE;
};

[[noreturn]] void usage(const char* problem)
{
    std::fprintf(stderr,
                 "trovik_split_bench: %s\n"
                 "Usage: trovik_split_bench [--size N] [--marker-at N] [--dir FOLDER] [--sparse] [--repeats N] [--tool PATH]\n"
                 "  N takes the suffixes K, M and G (KiB, MiB, GiB); --marker-at also takes a share, as 95%%.\n"
                 "  Defaults: --size 1G --marker-at 1M, the system's temporary folder, 3 repeats (the best\n"
                 "  is shown), the trovik-split built beside it.\n",
                 problem);
    std::exit(2);
}

std::int64_t parseSize(const char* text)
{
    char* end = nullptr;
    // strtod lets fractions through: 1.5K becomes 1.5 * 1024 = 1536 bytes. end is left on the
    // suffix, or on the terminator when the number is in plain bytes.
    const double value = std::strtod(text, &end);
    std::int64_t scale = 1;
    if (*end == 'K' || *end == 'k')
        scale = std::int64_t(1) << 10;
    else if (*end == 'M' || *end == 'm')
        scale = std::int64_t(1) << 20;
    else if (*end == 'G' || *end == 'g')
        scale = std::int64_t(1) << 30;
    else if (*end != '\0')
        usage("sizes are numbers with an optional K, M or G");
    return static_cast<std::int64_t>(value * static_cast<double>(scale));
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Steps i onto the option's value, so a branch may call it only once; the loop's own ++i
        // then moves past the value.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage((option + " needs a value").c_str());
            return argv[++i];
        };
        if (option == "--size")
            options.size = parseSize(value());
        else if (option == "--marker-at") {
            const std::string at = value();
            if (!at.empty() && at.back() == '%')
                options.markerAtShare = std::strtod(at.c_str(), nullptr) / 100.0;
            else
                options.markerAt = parseSize(at.c_str());
        }
        else if (option == "--dir")
            options.folder = value();
        else if (option == "--sparse")
            options.sparse = true;
        else if (option == "--repeats")
            options.repeats = std::max(1, std::atoi(value()));
        else if (option == "--tool")
            options.tool = value();
        else
            usage(("unknown option " + option).c_str());
    }
    // Worked out after the loop, so that --size may follow --marker-at. With 1G and 95% this is
    // 1073741824 * 0.95, cut to 1020054732.
    if (options.markerAtShare >= 0)
        options.markerAt = static_cast<std::int64_t>(static_cast<double>(options.size) * options.markerAtShare);
    // Refuses a share of 100% too, which would start the marker at the very end of the package.
    if (options.markerAt + static_cast<std::int64_t>(trovik::kMarkerLength) > options.size)
        usage("the marker must fit into the package");
    return options;
}

void die(const std::string& what)
{
    std::fprintf(stderr, "trovik_split_bench: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}


double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

struct Contender {
    std::vector<fs::path> outputs; // removed before each run, so every run writes anew
    std::function<void()> run;
    // Above any real time, so the first run replaces it. parseOptions asks for at least one round,
    // so this start value is never printed.
    double best = 1e300;
};

// Best wall time of each contender over repeats rounds. Each round runs every contender once, in
// turn, so that a machine busy with other work for a while slows them alike.
void timeInRounds(int repeats, std::vector<Contender*> contenders)
{
    for (int i = 0; i < repeats; ++i) {
        // Several contenders write the same files, so the removal belongs to each turn and not to
        // the round.
        for (Contender* contender : contenders) {
            for (const fs::path& output : contender->outputs)
                fs::remove(output);
            ::sync();
            // Taken after the removal and the sync, so that neither deleting old outputs nor
            // writing back what the contender before left in the cache counts against this one.
            const Clock::time_point started = Clock::now();
            contender->run();
            contender->best = std::min(contender->best, seconds(Clock::now() - started));
        }
    }
}

// The loop with an fsync at its end shows what putting the bytes on the disk costs by itself.
// With a buffer of 1 MiB, as the split's search window, it is what reading every byte into memory
// and writing it out again costs in one thread, where cp copies in the kernel.
void plainLoop(const fs::path& from, const fs::path& to, bool sync = false, std::size_t bufferLength = 8192)
{
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        die("plain loop: cannot open");
    std::vector<unsigned char> buffer(bufferLength);
    for (;;) {
        // A read may return fewer bytes than asked for, as at the end of the file, so only got
        // bytes are written: 20000 bytes go as 8192, 8192 and 3616.
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0)
            die("plain loop: read");
        if (got == 0)
            break;
        // A write that takes only part of the bytes ends the benchmark too, since a copy cut short
        // would make the loop look fast.
        if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got)
            die("plain loop: write");
    }
    if (sync && ::fsync(out) != 0)
        die("plain loop: fsync");
    ::close(in);
    ::close(out);
}

struct ChildResult {
    int status = -1;
    long peakKiB = 0;
};

// Runs a program found through PATH and waits for it. The list comes by value because argv points
// into these strings, which must stay alive and writable until the child has started.
ChildResult spawnAndWait(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawnp finds the end of the list by this null.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        die("cannot start " + arguments[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of just this child, where getrusage over all children would let cp's
    // peak mix in. Linux counts ru_maxrss in KiB.
    if (::wait4(pid, &status, 0, &usage) < 0)
        die("wait4");
    // A child ended by a signal has no exit code and gives -1, which the callers treat as a
    // failure like any other nonzero status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// Splits inside this process, so its time holds no program start, unlike the row of trovik-split.
// Exits on failure instead of returning, so that no time is kept for a failed split.
void coreSplit(const fs::path& package, const fs::path& xbi, const fs::path& swup)
{
    const trovik::RunOutcome outcome = trovik::ExtractionRun({1, 1, package.string(), xbi.string(), swup.string()}, {});
    if (outcome.exit != trovik::RunExit::Success) {
        std::fprintf(stderr, "trovik_split_bench: %s\n", trovik::rules::outcomeMessage(outcome, false).c_str());
        std::exit(1);
    }
}

void printRow(const char* name, double wall, std::int64_t bytes, double plain, double cp)
{
    // The factors divide times, so below 1 is faster: 0.5 s against a plain loop of 0.4 s prints
    // 1.25x. MB is a million bytes, so 1 GiB in 0.5 s prints 2147.5 MB/s.
    std::printf("%-34s %8.3f s %9.1f MB/s %8.2fx plain %8.2fx cp\n", name, wall,
                static_cast<double>(bytes) / wall / 1e6, wall / plain, wall / cp);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    // The process id keeps two benchmarks running at once out of each other's files.
    const fs::path folder = options.folder / ("trovik-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path package = folder / "package.exe";
    const fs::path xbi = folder / "package.xbi";
    const fs::path swup = folder / "package.ex_";
    const fs::path copy = folder / "copy.bin";

    std::printf("package: %lld bytes (%s), marker at %lld, in %s, best of %d, warm page cache\n",
                static_cast<long long>(options.size), options.sparse ? "sparse" : "real data",
                static_cast<long long>(options.markerAt), folder.c_str(), options.repeats);
    if (!trovik::bench::makePackage(package, options.size, options.markerAt,
                                    options.sparse ? trovik::bench::Filling::Holes : trovik::bench::Filling::Pattern))
        die("cannot write " + package.string());
    plainLoop(package, "/dev/null"); // warms the page cache, so every contender reads from memory

    // The lambdas capture by reference, so the paths and tool have to outlive timeInRounds.
    Contender plain{{copy}, [&] { plainLoop(package, copy); }};
    Contender cp{{copy}, [&] {
        if (spawnAndWait({"cp", package.string(), copy.string()}).status != 0)
            die("cp failed");
    }};
    Contender plainSynced{{copy}, [&] { plainLoop(package, copy, true); }};
    Contender plainLarge{{copy}, [&] { plainLoop(package, copy, false, std::size_t(1) << 20); }};
    Contender core{{xbi, swup}, [&] { coreSplit(package, xbi, swup); }};
    ChildResult tool;
    Contender toolRun{{xbi, swup}, [&] {
        const ChildResult result =
            spawnAndWait({options.tool, "--xbi", xbi.string(), "--swup", swup.string(), package.string()});
        if (result.status != 0)
            die("trovik-split failed");
        // Keeps the largest peak of the rounds, while the time kept is the smallest.
        tool.peakKiB = std::max(tool.peakKiB, result.peakKiB);
    }};
    // toolRun stands last, so the outputs left for the check below are those of trovik-split's
    // final run.
    timeInRounds(options.repeats, {&plain, &cp, &plainSynced, &plainLarge, &core, &toolRun});
    // Bytes dropped or written twice would show here as a wrong sum; the contents are not
    // compared.
    if (static_cast<std::int64_t>(fs::file_size(xbi) + fs::file_size(swup)) != options.size)
        die("the outputs do not add up to the package");

    // This row has no factor, since its time is what the others are divided by.
    std::printf("%-34s %8.3f s %9.1f MB/s\n", "plain 8 KiB read/write loop", plain.best,
                static_cast<double>(options.size) / plain.best / 1e6);
    std::printf("%-34s %8.3f s %9.1f MB/s %8.2fx plain\n", "cp", cp.best,
                static_cast<double>(options.size) / cp.best / 1e6, cp.best / plain.best);
    std::printf("%-34s %8.3f s %9.1f MB/s %8.2fx plain\n", "plain loop + fsync", plainSynced.best,
                static_cast<double>(options.size) / plainSynced.best / 1e6, plainSynced.best / plain.best);
    printRow("plain 1 MiB read/write loop", plainLarge.best, options.size, plain.best, cp.best);
    printRow("split, core (synced)", core.best, options.size, plain.best, cp.best);
    printRow("trovik-split (process)", toolRun.best, options.size, plain.best, cp.best);
    std::printf("trovik-split peak resident memory (largest of its runs): %ld KiB\n", tool.peakKiB);

    fs::remove_all(folder);
    return 0;
}
