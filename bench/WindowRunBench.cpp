// SPDX-License-Identifier: GPL-3.0-or-later
// Splits a large package by pressing Start in the real window (on $DISPLAY) and with trovik-split,
// in interleaved pairs, each run replacing the outputs the run before left (the common case), and
// prints the medians and ranges of both times and of their ratio, and how long the window went
// without a turn of its event loop during its runs: up to the last repaint of the busy picture
// (the search and the copies) and after it (the sync, the renames, the older files' removal).
//
//   trovik_window_bench [size-MiB [rounds [folder...]]]   (default 1024 MiB, 5 rounds, $TMPDIR or /tmp)
//
// Two cases in each folder: XBI only with the marker at 1 MiB, and both outputs with the marker
// in the middle.

#include "BenchPackage.h"
#include "WindowProbe.h"

#include <frmMain.h>

#include <CheckBox.h>
#include <PictureBox.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using trovik::bench::Clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Receives the events a second thread posts every millisecond, and keeps the longest time
// between two turns of the event loop that handled them (a turn handles all that are pending),
// and the longest wait of one event.
class TurnProbe : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);

    bool event(QEvent* event) override
    {
        if (event->type() != kType)
            return QObject::event(event);
        const Clock::time_point now = Clock::now();
        worstWait = std::max(worstWait, now - static_cast<trovik::bench::StampedEvent*>(event)->postedAt);
        if (lastTurn != Clock::time_point{})
            gaps.emplace_back(now, now - lastTurn);
        lastTurn = now;
        return true;
    }

    // The longest gap that ended before `until`, or at it and after it, and when it ended.
    std::pair<Clock::duration, Clock::time_point> worstGap(Clock::time_point until, bool after) const
    {
        std::pair<Clock::duration, Clock::time_point> longest{};
        for (const auto& [endedAt, gap] : gaps)
            if ((endedAt > until) == after && gap > longest.first)
                longest = {gap, endedAt};
        return longest;
    }

    Clock::time_point lastTurn{};
    std::vector<std::pair<Clock::time_point, Clock::duration>> gaps;
    Clock::duration worstWait{};
};

struct Case {
    const char* name;
    bool swup;
    fs::path package, xbi, swupPath;
};

struct WindowFigures {
    double seconds = 0;
    double worstGapMs = 0;    // up to the last repaint of the busy picture: the search and the copies
    double worstGapAtMs = 0;  // when that gap ended, from the click on
    double worstEndGapMs = 0; // after it: the sync, the renames and the older files' removal
    double worstWaitMs = 0;
    int paints = 0;
};

WindowFigures windowRun(frmMain& window, const Case& c)
{
    window.findChild<QLineEdit*>(QStringLiteral("txtPackage"))->setText(QString::fromStdString(c.package.string()));
    window.findChild<QLineEdit*>(QStringLiteral("txtXBI"))->setText(QString::fromStdString(c.xbi.string()));
    auto* swupSwitch = window.findChild<trovik::platform::CheckBox*>(QStringLiteral("chkSWUP"));
    if ((swupSwitch->value() == 1) != c.swup)
        QTest::mouseClick(swupSwitch, Qt::LeftButton);
    if (c.swup)
        window.findChild<QLineEdit*>(QStringLiteral("txtSWUP"))->setText(QString::fromStdString(c.swupPath.string()));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* picture = window.findChild<trovik::platform::PictureBox*>(QStringLiteral("picZindel"));
    trovik::bench::PaintWatch counter;
    picture->installEventFilter(&counter);
    QCoreApplication::processEvents();

    TurnProbe probe;
    trovik::bench::StampedPoster poster(&probe, TurnProbe::kType);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QCoreApplication::sendPostedEvents(&probe); // the gaps count from the click on

    const auto begin = Clock::now();
    probe.lastTurn = begin;
    start->click();
    const auto end = Clock::now();
    // The turn after the run: the time from the run's last turn to its end counts as a gap too.
    QCoreApplication::sendPostedEvents(&probe);
    poster.stop();
    QCoreApplication::sendPostedEvents(&probe);
    picture->removeEventFilter(&counter);
    if (!start->isEnabled()) {
        std::fprintf(stderr, "the window's run did not end\n");
        std::exit(1);
    }

    WindowFigures figures;
    figures.seconds = seconds(end - begin);
    const auto [gap, gapEnded] = probe.worstGap(counter.lastPaint, false);
    figures.worstGapMs = milliseconds(gap);
    figures.worstGapAtMs = milliseconds(gapEnded - begin);
    figures.worstEndGapMs = milliseconds(probe.worstGap(counter.lastPaint, true).first);
    figures.worstWaitMs = milliseconds(probe.worstWait);
    figures.paints = counter.paints;
    return figures;
}

double splitRun(const Case& c)
{
    std::vector<std::string> words = {TROVIK_SPLIT_EXE, "--xbi", c.xbi.string()};
    if (c.swup) {
        words.push_back("--swup");
        words.push_back(c.swupPath.string());
    }
    words.push_back(c.package.string());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto begin = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = Clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "trovik-split failed\n");
        std::exit(1);
    }
    return seconds(end - begin);
}

void printFigure(const char* what, const std::vector<double>& values, const char* unit)
{
    std::printf("  %-28s median %8.3f%s  (%.3f-%.3f)\n", what, trovik::bench::median(values), unit,
        *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

void checkOutputs(const Case& c, std::uint64_t markerAt)
{
    const std::uint64_t size = fs::file_size(c.package);
    if (fs::file_size(c.xbi) != size - markerAt || (c.swup && fs::file_size(c.swupPath) != markerAt)) {
        std::fprintf(stderr, "the outputs are not the package's parts\n");
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<fs::path> folders;
    for (int i = 3; i < argc; ++i)
        folders.emplace_back(argv[i]);
    if (folders.empty())
        folders.push_back(fs::temp_directory_path());

    frmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    std::printf("platform %s, package %llu MiB, %d interleaved pairs per case, each run replacing the outputs before it\n",
        qPrintable(QGuiApplication::platformName()), static_cast<unsigned long long>(mib), rounds);

    const std::uint64_t size = mib << 20;
    for (const fs::path& folder : folders) {
        const fs::path work = folder / "trovik-bench-window";
        fs::remove_all(work);
        fs::create_directories(work);
        for (const bool both : {false, true}) {
            const std::uint64_t markerAt = both ? size / 2 : std::uint64_t(1) << 20;
            Case c{both ? "both outputs, marker at 50 %" : "XBI only, marker at 1 MiB", both, work / "package.exe",
                work / "package.xbi", work / "package.ex_"};
            if (!trovik::bench::makePackage(c.package, std::int64_t(size), std::int64_t(markerAt))) {
                std::fprintf(stderr, "cannot write %s: %s\n", c.package.c_str(), std::strerror(errno));
                return 2;
            }
            // The outputs are there before the first timed run, as they are after the first split.
            splitRun(c);
            std::vector<double> windowTimes, splitTimes, ratios, gaps, endGaps, waits;
            int paints = 0;
            WindowFigures longestGap;
            for (int round = 0; round < rounds; ++round) {
                // Each pair in both orders by turns, so that neither always finds the cache the other left.
                double windowSeconds = 0, splitSeconds = 0;
                WindowFigures figures;
                if (round % 2 == 0) {
                    figures = windowRun(window, c);
                    splitSeconds = splitRun(c);
                } else {
                    splitSeconds = splitRun(c);
                    figures = windowRun(window, c);
                }
                windowSeconds = figures.seconds;
                windowTimes.push_back(windowSeconds);
                splitTimes.push_back(splitSeconds);
                ratios.push_back(windowSeconds / splitSeconds);
                gaps.push_back(figures.worstGapMs);
                endGaps.push_back(figures.worstEndGapMs);
                waits.push_back(figures.worstWaitMs);
                paints = std::max(paints, figures.paints);
                if (figures.worstGapMs > longestGap.worstGapMs)
                    longestGap = figures;
            }
            checkOutputs(c, markerAt);
            std::printf("%s, %s:\n", folder.c_str(), c.name);
            printFigure("window run (s)", windowTimes, " s");
            printFigure("trovik-split (s)", splitTimes, " s");
            printFigure("ratio window / split", ratios, "  ");
            printFigure("longest gap between turns", gaps, " ms");
            std::printf("  (the longest of them ended %.1f ms into a run of %.3f s)\n", longestGap.worstGapAtMs,
                longestGap.seconds);
            printFigure("  after the last repaint", endGaps, " ms");
            printFigure("longest wait of an event", waits, " ms");
            std::printf("  busy picture painted at most %d times in a run\n", paints);
            fs::remove(c.package);
            fs::remove(c.xbi);
            fs::remove(c.swupPath);
        }
        fs::remove_all(work);
    }
    return 0;
}
