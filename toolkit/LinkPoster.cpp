// The link poster's widget: the code and the text laid out and painted for the window's size.
#include "LinkPoster.h"

#include "StringConversion.h"

#include <QFont>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace toolkit {

namespace {

// Modules of light margin on every side, as QR codes need to be read.
constexpr int quietModules = 4;

// Keeps the last content given and works out the whole layout again at each paint from the
// window's current size, so a resize needs no code of its own.
class PosterWidget : public QWidget {
public:
    PosterWidget() {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        setPalette(colours);
        setAccessibleName(QStringLiteral("Link to the live walk-through"));
        // The shortcut is the widget's child and goes with it. Hiding keeps the content, so the
        // poster can be shown again as it was.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, &QWidget::hide);
    }

    void setContent(QStringList lines, int size, std::vector<bool> dark) {
        lines_ = std::move(lines);
        size_ = size;
        dark_ = std::move(dark);
        setAccessibleDescription(lines_.join(QLatin1Char('\n')));
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // 4% of the shorter side: a 1920 by 1080 window gets a margin of 43.2 pixels.
        const double margin = std::min(width(), height()) * 0.04;
        const double textWidth = width() - 2 * margin;
        QFont font = painter.font();
        const double lineHeight = fitFont(font, textWidth);
        painter.setFont(font);
        const double textHeight = lineHeight * static_cast<double>(lines_.size());
        // The three margins lie above the code, between it and the text, and below the text. The
        // text is measured first, so the code gets only what it leaves.
        const double codeRoom = std::min(textWidth, height() - textHeight - 3 * margin);
        const int modules = size_ + 2 * quietModules;
        // Each module needs at least one whole pixel. A tiny window, where the room can even be
        // negative, shows the text alone.
        if (size_ > 0 && codeRoom > modules) {
            // Rounded down to whole pixels, so all modules are equally large and meet without
            // gaps. A code of 25 modules takes 33 with its margins: in a room of 700 each gets 21
            // pixels, 693 in all.
            const int module = static_cast<int>(codeRoom / modules);
            const int side = module * modules;
            const int left = (width() - side) / 2 + quietModules * module;
            const int top = static_cast<int>(margin) + quietModules * module;
            for (int row = 0; row < size_; ++row) {
                for (int column = 0; column < size_; ++column) {
                    const int index = row * size_ + column;
                    if (dark_[static_cast<std::size_t>(index)]) {
                        painter.fillRect(left + column * module, top + row * module, module, module,
                                         Qt::black);
                    }
                }
            }
        }
        painter.setPen(Qt::black);
        // Despite its name, this is the top of the line's rectangle, in which the text is then
        // centred.
        double baseline = height() - margin - textHeight;
        for (const QString& line : lines_) {
            painter.drawText(QRectF(margin, baseline, textWidth, lineHeight), Qt::AlignCenter,
                             line);
            baseline += lineHeight;
        }
    }

private:
    // The largest font, up to a tenth of the window's height, in which every line fits `room`;
    // returns its line height.
    double fitFont(QFont& font, double room) const {
        // Pixels turned into points, 72 to the inch: a height of 1080 at 96 dots per inch starts
        // at 81 points.
        double points = std::max(8.0, height() / 10.0 * 72.0 / logicalDpiY());
        for (;;) {
            font.setPointSizeF(points);
            const QFontMetricsF metrics(font, this);
            double widest = 0;
            for (const QString& line : lines_) {
                widest = std::max(widest, metrics.horizontalAdvance(line));
            }
            // At 8 points the search ends even if a line is still too wide.
            if (widest <= room || points <= 8.0) {
                return metrics.lineSpacing();
            }
            // Text width follows the point size only roughly, so 2% more is taken off. That also
            // makes each pass shrink the font, so the loop ends. At 81 points, a line twice as
            // wide as the room leads to 39.69.
            points = std::max(8.0, points * room / widest * 0.98);
        }
    }

    QStringList lines_;
    int size_ = 0;
    std::vector<bool> dark_;
};

// The cast is unchecked and relies on the constructor below handing over a PosterWidget. A null
// widget stays null, which the callers test for.
PosterWidget* posterOf(const Element& element) {
    return static_cast<PosterWidget*>(element.widget());
}

} // namespace

LinkPoster::LinkPoster() : Element(new PosterWidget, Ownership::Owned) {}

LinkPoster::~LinkPoster() = default;

void LinkPoster::setContent(const std::vector<std::string>& lines, int size,
                            std::vector<bool> dark) {
    if (PosterWidget* poster = posterOf(*this)) {
        QStringList shown;
        for (const std::string& line : lines) {
            shown.push_back(toQString(line));
        }
        poster->setContent(std::move(shown), size, std::move(dark));
    }
}

void LinkPoster::showOnScreenOf(const Element& near, std::string_view title) {
    PosterWidget* poster = posterOf(*this);
    if (poster == nullptr) {
        return;
    }
    poster->setWindowTitle(toQString(title));
    const QWidget* nearWindow = near.widget() != nullptr ? near.widget()->window() : nullptr;
    if (QScreen* screen = nearWindow != nullptr ? nearWindow->screen() : poster->screen()) {
        // Set before show(), so that the window opens on the chosen screen.
        poster->setGeometry(screen->availableGeometry());
    }
    poster->show();
    poster->raise();
    // Asks for the keyboard focus, which Escape needs to reach the poster.
    poster->activateWindow();
}

void LinkPoster::hide() {
    if (PosterWidget* poster = posterOf(*this)) {
        poster->hide();
    }
}

bool LinkPoster::isShown() const {
    const PosterWidget* poster = posterOf(*this);
    return poster != nullptr && poster->isVisible();
}

} // namespace toolkit
