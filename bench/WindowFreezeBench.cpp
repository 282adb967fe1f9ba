// SPDX-License-Identifier: GPL-3.0-or-later
// How long the real window (on $DISPLAY) goes without answering while a run replaces outputs
// that exist already, the common case: a second thread posts an event every millisecond, and
// the longest wait of one of them before the window handled it is the longest freeze. Prints,
// over the runs, the median and min-max of each run's longest freeze, overall and in the end of
// the run (after the last repaint of the busy picture: the sync, the renames and the freeing of
// the replaced files), and of the run's time.
//
//   trovik_window_freeze_bench [size-MiB] [folder] [runs] [xbi|both]
//   (default 1024 MiB in $TMPDIR or /tmp, 5 runs, XBI only with the marker at 1 MiB; both: the
//   marker in the middle, both outputs)

#include "BenchPackage.h"
#include "WindowProbe.h"

#include <frmMain.h>

#include <PictureBox.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using trovik::bench::Clock;

namespace {

// Keeps, for every event a second thread posted, when it was posted and how long it waited.
class Probe : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 2);

    bool event(QEvent* event) override
    {
        if (event->type() != kType)
            return QObject::event(event);
        const auto postedAt = static_cast<trovik::bench::StampedEvent*>(event)->postedAt;
        waits.emplace_back(postedAt, Clock::now() - postedAt);
        return true;
    }

    double worstMsSince(Clock::time_point from) const
    {
        Clock::duration longest{};
        for (const auto& [postedAt, waited] : waits)
            if (postedAt >= from)
                longest = std::max(longest, waited);
        return std::chrono::duration<double, std::milli>(longest).count();
    }

    std::vector<std::pair<Clock::time_point, Clock::duration>> waits;
};

struct RunFigures {
    double seconds = 0;
    double worstMs = 0;
    double worstAtEndMs = 0;
};

RunFigures windowRun(frmMain& window)
{
    auto* start = window.findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* picture = window.findChild<trovik::platform::PictureBox*>(QStringLiteral("picZindel"));
    trovik::bench::PaintWatch lastPaint;
    picture->installEventFilter(&lastPaint);
    Probe probe;
    trovik::bench::StampedPoster poster(&probe, Probe::kType);
    const auto begin = Clock::now();
    start->click();
    const auto end = Clock::now();
    poster.stop();
    QCoreApplication::sendPostedEvents(&probe);
    picture->removeEventFilter(&lastPaint);
    return {std::chrono::duration<double>(end - begin).count(), probe.worstMsSince(begin),
            probe.worstMsSince(lastPaint.lastPaint)};
}

std::string summary(const std::vector<double>& values, const char* unit, int decimals)
{
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.*f %s (%.*f-%.*f)", decimals, trovik::bench::median(values), unit, decimals,
                  *least, decimals, *most);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const bool both = argc > 4 && std::strcmp(argv[4], "both") == 0;
    const fs::path work = folder / "trovik-bench-freeze";
    fs::create_directories(work);

    const std::uint64_t size = mib << 20;
    const fs::path package = work / "package.exe";
    if (!trovik::bench::makePackage(package, std::int64_t(size), both ? std::int64_t(size / 2) : 1 << 20)) {
        std::fprintf(stderr, "cannot write %s: %s\n", package.c_str(), std::strerror(errno));
        return 2;
    }

    frmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window.findChild<QLineEdit*>(QStringLiteral("txtPackage"))->setText(QString::fromStdString(package.string()));
    window.findChild<QLineEdit*>(QStringLiteral("txtXBI"))->setText(QString::fromStdString((work / "package.xbi").string()));
    if (both) {
        window.findChild<QCheckBox*>(QStringLiteral("chkSWUP"))->click();
        window.findChild<QLineEdit*>(QStringLiteral("txtSWUP"))
            ->setText(QString::fromStdString((work / "package.ex_").string()));
    }
    std::printf("platform %s, package %llu MiB in %s, %s, replacing the outputs of the run before\n",
                qPrintable(QGuiApplication::platformName()), static_cast<unsigned long long>(mib), work.c_str(),
                both ? "both outputs, marker in the middle" : "XBI only, marker at 1 MiB");

    // The first run makes the outputs that each timed run replaces.
    windowRun(window);
    std::vector<double> seconds;
    std::vector<double> worst;
    std::vector<double> worstAtEnd;
    for (int run = 0; run < runs; ++run) {
        if (!fs::exists(work / "package.xbi") || (both && !fs::exists(work / "package.ex_"))) {
            std::fprintf(stderr, "a run failed: an output is missing\n");
            return 1;
        }
        const RunFigures figures = windowRun(window);
        seconds.push_back(figures.seconds);
        worst.push_back(figures.worstMs);
        worstAtEnd.push_back(figures.worstAtEndMs);
        std::printf("run %d: %.3f s, longest freeze %.2f ms, at the end %.2f ms\n", run + 1, figures.seconds,
                    figures.worstMs, figures.worstAtEndMs);
    }
    std::printf("run time:               %s (median, min-max of %d runs)\n", summary(seconds, "s", 3).c_str(), runs);
    std::printf("longest freeze:         %s (target: at most 16 ms)\n", summary(worst, "ms", 1).c_str());
    std::printf("  at the end of the run: %s\n", summary(worstAtEnd, "ms", 1).c_str());
    fs::remove_all(work);
    return 0;
}
