// SPDX-License-Identifier: GPL-3.0-or-later
// Splits a large package twice in one program run: with the core split alone and through the
// real window (on $DISPLAY), and prints both times, their ratio, and the worst delay between
// an event posted during the window's run and its handling.
//
//   trovik_window_bench [size-MiB] [folder]      (default 1024 MiB in $TMPDIR or /tmp)

#include <frmMain.h>

#include <ExtractionRun.h>
#include <PictureBox.h>
#include <RunMessages.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kMarker = std::string("Siemens Mobile Phones Software") + '\x1A';

void makePackage(const fs::path& path, std::uint64_t size, std::uint64_t markerAt)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = char(0x80 | ((i * 7) & 0x7F));
    std::uint64_t written = 0;
    auto fill = [&](std::uint64_t upTo) {
        while (written < upTo) {
            const std::uint64_t n = std::min<std::uint64_t>(block.size(), upTo - written);
            out.write(block.data(), std::streamsize(n));
            written += n;
        }
    };
    fill(markerAt);
    out.write(kMarker.data(), std::streamsize(kMarker.size()));
    written += kMarker.size();
    fill(size);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(2);
    }
}

// Receives the events a second thread posts and keeps the longest wait, overall and for the
// events posted after the busy picture was last repainted: the run's last copy step is behind
// it, so those events waited through the sync of the outputs.
class LatencyProbe : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);

    struct Probe : QEvent {
        explicit Probe(Clock::time_point at) : QEvent(kType), postedAt(at) {}
        Clock::time_point postedAt;
    };

    bool event(QEvent* event) override
    {
        if (event->type() != kType)
            return QObject::event(event);
        const Probe& probe = *static_cast<Probe*>(event);
        const auto waited = Clock::now() - probe.postedAt;
        worst = std::max(worst, waited);
        waits.emplace_back(probe.postedAt, waited);
        ++handled;
        return true;
    }

    Clock::duration worstSince(Clock::time_point from) const
    {
        Clock::duration longest{};
        for (const auto& [postedAt, waited] : waits)
            if (postedAt >= from)
                longest = std::max(longest, waited);
        return longest;
    }

    Clock::duration worst{};
    std::vector<std::pair<Clock::time_point, Clock::duration>> waits;
    int handled = 0;
};

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPaint = Clock::now();
        }
        return false;
    }
    int paints = 0;
    Clock::time_point lastPaint{};
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Each run writes a fresh output; cutting down the last run's gigabyte would be timed too.
void removeOutput(const trovik::RunRequest& request)
{
    std::error_code ignored;
    fs::remove(request.xbiPath, ignored);
}

double coreRun(const trovik::RunRequest& request)
{
    removeOutput(request);
    const auto start = Clock::now();
    const trovik::RunOutcome outcome = trovik::ExtractionRun(request, [] { return true; });
    const auto elapsed = Clock::now() - start;
    if (outcome.exit != trovik::RunExit::Success) {
        std::fprintf(stderr, "core run failed: %s\n", trovik::rules::outcomeMessage(outcome, false).c_str());
        std::exit(1);
    }
    return seconds(elapsed);
}

struct WindowFigures {
    double seconds = 0;
    double worstLatencyMs = 0;
    double worstSyncLatencyMs = 0; // of the events posted after the last copy step
    double syncSeconds = 0;        // from the last repaint of the busy picture to the end
    int probes = 0;
    int paints = 0;
};

WindowFigures windowRun(frmMain& window, const trovik::RunRequest& request)
{
    window.findChild<QLineEdit*>(QStringLiteral("txtPackage"))->setText(QString::fromStdString(request.packagePath));
    window.findChild<QLineEdit*>(QStringLiteral("txtXBI"))->setText(QString::fromStdString(request.xbiPath));
    auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* picture = window.findChild<trovik::platform::PictureBox*>(QStringLiteral("picZindel"));
    PaintCounter counter;
    picture->installEventFilter(&counter);

    removeOutput(request);
    LatencyProbe probe;
    std::atomic<bool> running{true};
    std::thread poster([&] {
        while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
            QCoreApplication::postEvent(&probe, new LatencyProbe::Probe(Clock::now()));
        }
    });

    const auto begin = Clock::now();
    start->click();
    const auto elapsed = Clock::now() - begin;
    running = false;
    poster.join();
    QCoreApplication::sendPostedEvents(&probe);
    picture->removeEventFilter(&counter);

    WindowFigures figures;
    figures.seconds = seconds(elapsed);
    figures.worstLatencyMs = std::chrono::duration<double, std::milli>(probe.worst).count();
    figures.worstSyncLatencyMs =
        std::chrono::duration<double, std::milli>(probe.worstSince(counter.lastPaint)).count();
    figures.syncSeconds = seconds(begin + elapsed - counter.lastPaint);
    figures.probes = probe.handled;
    figures.paints = counter.paints;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const fs::path work = folder / "trovik-bench-window";
    fs::create_directories(work);

    const std::uint64_t size = mib << 20;
    const fs::path package = work / "package.exe";
    std::printf("platform %s, package %llu MiB in %s\n", qPrintable(QGuiApplication::platformName()),
        static_cast<unsigned long long>(mib), work.c_str());
    makePackage(package, size, 1 << 20);

    trovik::RunRequest request;
    request.xbiSwitch = 1;
    request.swupSwitch = 0;
    request.packagePath = package.string();
    request.xbiPath = (work / "package.xbi").string();

    frmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    // What one idle yield costs on this platform.
    QElapsedTimer idle;
    idle.start();
    constexpr int kIdleYields = 100000;
    for (int i = 0; i < kIdleYields; ++i)
        QCoreApplication::processEvents();
    const double yieldMicros = double(idle.nsecsElapsed()) / 1e3 / kIdleYields;

    // Interleaved, best of three each, so the page cache treats both alike.
    double bestCore = 1e9;
    WindowFigures bestWindow{1e9};
    double worstLatency = 0;
    double worstSyncLatency = 0;
    double longestSync = 0;
    for (int round = 0; round < 3; ++round) {
        bestCore = std::min(bestCore, coreRun(request));
        const WindowFigures figures = windowRun(window, request);
        worstLatency = std::max(worstLatency, figures.worstLatencyMs);
        worstSyncLatency = std::max(worstSyncLatency, figures.worstSyncLatencyMs);
        longestSync = std::max(longestSync, figures.syncSeconds);
        if (figures.seconds < bestWindow.seconds)
            bestWindow = figures;
    }

    std::printf("idle yield:         %.2f us\n", yieldMicros);
    std::printf("core split:         %.3f s\n", bestCore);
    std::printf("window run:         %.3f s (%d repaints of the busy picture)\n", bestWindow.seconds, bestWindow.paints);
    std::printf("ratio window/core:  %.3f (target <= 1.2)\n", bestWindow.seconds / bestCore);
    std::printf("worst event delay:  %.2f ms over all window runs (target < 50 ms)\n", worstLatency);
    std::printf("  after the copies: %.2f ms, in a sync of up to %.3f s\n", worstSyncLatency, longestSync);

    fs::remove_all(work);
    return 0;
}
