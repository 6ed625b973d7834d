// Drawing the pane header: the window colour, a rule below, the file name bold, the rest after
// it, cut where it must be from the least needed end.
#include "PaneHeader.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <utility>

namespace sourcepane {

namespace {

// Pixels between the header's edges and its text; the header ends in a one-pixel rule.
constexpr int headerVerticalPadding = 3;
constexpr int headerHorizontalPadding = 8;
constexpr int headerRuleWidth = 1;

QFont boldOf(QFont font) {
    font.setBold(true);
    return font;
}

// The file's own name, without the folders typed before it.
QString baseNameOf(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fileName : fileName.mid(slash + 1);
}

} // namespace

PaneHeader::PaneHeader(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaneHeader::setText(const QString& fileName, const QString& kept, const QString& rest) {
    QString name = kept.startsWith(fileName) ? fileName : QString();
    QString afterName = kept.mid(name.size());
    if (name == fileName_ && afterName == kept_ && rest == rest_) {
        return;
    }
    fileName_ = std::move(name);
    kept_ = std::move(afterName);
    rest_ = rest;
    update();
}

// The rest goes first, then the folders of the name, then the procedure (what stands before the
// step in the kept part); the file's own name and the step go last: the audience reads which
// file and which step before which lines.
PaneHeader::Shown PaneHeader::shownAt(int width) const {
    const QFontMetrics boldMetrics(boldOf(font()));
    const QFontMetrics metrics(font());
    const int nameWidth = boldMetrics.horizontalAdvance(fileName_);
    const int keptWidth = metrics.horizontalAdvance(kept_);
    Shown shown{fileName_, kept_, QString()};
    if (nameWidth + keptWidth <= width) {
        shown.rest = metrics.elidedText(rest_, Qt::ElideRight, width - nameWidth - keptWidth);
        return shown;
    }
    const QString baseName = baseNameOf(fileName_);
    const QString shortest =
        baseName.size() < fileName_.size() ? QStringLiteral("\u2026") + baseName : baseName;
    // The file's own name stays whole as long as the header is as wide as it.
    const int nameRoom =
        std::max(std::min(boldMetrics.horizontalAdvance(shortest), width), width - keptWidth);
    shown.fileName = nameRoom >= nameWidth
                         ? fileName_
                         : boldMetrics.elidedText(fileName_, Qt::ElideLeft, nameRoom);
    const int keptRoom = std::max(0, width - boldMetrics.horizontalAdvance(shown.fileName));
    if (keptWidth <= keptRoom) {
        return shown;
    }
    // The step is the kept part's last piece, after its last separator: procedure names hold no
    // blanks, so none of them holds one.
    const qsizetype stepAt = kept_.lastIndexOf(QStringLiteral(" \u2014 "));
    const QString step = stepAt > 0 ? kept_.mid(stepAt) : QString();
    const int stepWidth = metrics.horizontalAdvance(step);
    if (step.isEmpty()) {
        shown.kept = metrics.elidedText(kept_, Qt::ElideRight, keptRoom);
        return shown;
    }
    if (stepWidth >= keptRoom) {
        shown.kept = metrics.elidedText(step, Qt::ElideRight, keptRoom);
        return shown;
    }
    shown.kept =
        metrics.elidedText(kept_.left(stepAt), Qt::ElideRight, keptRoom - stepWidth) + step;
    return shown;
}

int PaneHeader::naturalHeight() const {
    return heightFor(font());
}

int PaneHeader::heightFor(const QFont& font) {
    return QFontMetrics(font).lineSpacing() + 2 * headerVerticalPadding + headerRuleWidth;
}

void PaneHeader::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.fillRect(QRect(0, height() - headerRuleWidth, width(), headerRuleWidth),
                     colours.color(QPalette::Mid));
    const QRect area =
        rect().adjusted(headerHorizontalPadding, headerVerticalPadding, -headerHorizontalPadding,
                        -headerVerticalPadding - headerRuleWidth);
    constexpr auto alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(colours.color(QPalette::WindowText));

    const Shown shown = shownAt(area.width());
    const QFont bold = boldOf(font());
    painter.setFont(bold);
    painter.drawText(area, alignment, shown.fileName);
    const QRect afterName =
        area.adjusted(QFontMetrics(bold).horizontalAdvance(shown.fileName), 0, 0, 0);
    painter.setFont(font());
    painter.drawText(afterName, alignment, shown.kept + shown.rest);
}

} // namespace sourcepane
