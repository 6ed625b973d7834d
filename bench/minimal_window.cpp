// The start-up baseline: a bare Qt 6 program that shows one window and waits, as any would.
//
// minimal_window [text] shows an empty window titled "Minimal" and runs its event loop until it
// is ended (bench/run sends SIGTERM once it has measured it). With "text" the window shows one
// line in the desktop's fixed-width font, which adds what any program pays to show text at all
// (font configuration, font loading, shaping).
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool showsText = argc == 2 && std::strcmp(argv[1], "text") == 0;
    if (argc != 1 && !showsText) {
        std::fprintf(stderr, "usage: minimal_window [text]\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    if (showsText) {
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("int main(void) { return 0; }"));
        label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(label);
    }
    window.show();
    return QApplication::exec();
}
