// The start-up baseline: a minimal Qt program that shows one window and waits until it is painted.
//
// minimal_window SPAWNED_AT_NANOSECONDS prints one JSON object: the milliseconds from the moment
// the parent started this process to the window's first paint, and the peak resident memory.
#include "BenchSupport.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: minimal_window SPAWNED_AT_NANOSECONDS\n");
        return 2;
    }
    const auto spawnedAt = bench::clockPointFromNanoseconds(std::atoll(argv[1]));
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    bench::PaintWatch watch;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.show();
    if (!watch.waitUntilPainted({&window})) {
        std::fprintf(stderr, "minimal_window: the window was never painted\n");
        return 1;
    }
    const double shown = bench::millisecondsBetween(spawnedAt, bench::Clock::now());
    std::printf("{\"shown_ms\": %.3f, \"peak_rss_kib\": %ld}\n", shown,
                bench::peakResidentKibibytes());
    return 0;
}
