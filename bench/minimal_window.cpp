// The start-up baseline: a minimal Qt program that shows one window and waits until it is painted.
//
// minimal_window SPAWNED_AT_NANOSECONDS [text] prints one JSON object: the milliseconds from the
// moment the parent started this process to the window's first paint, and the peak resident
// memory. With "text" the window shows one line of text in the desktop's fixed-width font, which
// adds what any program pays to show text at all (font configuration, font loading, shaping).
#include "BenchSupport.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool showsText = argc == 3 && std::strcmp(argv[2], "text") == 0;
    if (argc != 2 && !showsText) {
        std::fprintf(stderr, "usage: minimal_window SPAWNED_AT_NANOSECONDS [text]\n");
        return 2;
    }
    const auto spawnedAt = bench::clockPointFromNanoseconds(std::atoll(argv[1]));
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    bench::PaintWatch watch;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    if (showsText) {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("int main(void) { return 0; }"));
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(label);
    }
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
