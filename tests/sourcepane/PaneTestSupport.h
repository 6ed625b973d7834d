// Helpers shared by the source pane's tests: fixture panes, a recording writer, test palettes.
#pragma once

#include "io/BaseWriter.h"
#include "io/SourceStream.h"
#include "sourcepane/pane/SourcePane.h"
#include "sourcepane/pane/SourceView.h"

#include "TemporaryFolder.h"

#include <QColor>
#include <QPalette>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace sourcepane::testing {

inline std::string fixturePath(const std::string& name) {
    return std::string(PALIMBO_FIXTURES) + "/panes/" + name;
}

// Keeps everything written to it; stands in for the typescript as the pane's error writer.
class RecordingWriter : public io::BaseWriter {
public:
    RecordingWriter() : io::BaseWriter(64) {}
    void seek(Position) override { take(); }
    void flush() override { take(); }
    const std::string& text() const { return text_; }

private:
    void take() {
        text_.append(pending());
        markFlushed();
    }
    std::string text_;
};

inline std::unique_ptr<SourcePane> paneOf(const std::string& path, io::BaseWriter& errorWriter,
                                          int naturalHeightInLines = 20) {
    auto stream = io::SourceStream::open(path);
    return SourcePane::create(stream, errorWriter, PaneSetting::Desktop, naturalHeightInLines,
                              nullptr);
}

// A pane whose complaints go nowhere the test looks.
inline std::unique_ptr<SourcePane> paneOf(const std::string& path) {
    static RecordingWriter ignored;
    return paneOf(path, ignored);
}

// A file named `name` in a temporary folder of its own, removed again when the test ends.
class TemporaryFile {
public:
    TemporaryFile(const std::string& name, const std::string& contents) : path_(folder_ / name) {
        std::ofstream(path_, std::ios::binary) << contents;
    }
    std::string path() const { return path_.string(); }

private:
    testsupport::TemporaryFolder folder_{"pane"};
    std::filesystem::path path_;
};

inline SourceView& viewOf(const SourcePane& pane) {
    return dynamic_cast<SourceView&>(*pane.widget());
}

inline QPalette lightPalette() {
    QPalette palette(QColor(0xef, 0xef, 0xef));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff));
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

inline QPalette darkPalette() {
    QPalette palette(QColor(0x35, 0x35, 0x35));
    palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    palette.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    palette.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace sourcepane::testing
