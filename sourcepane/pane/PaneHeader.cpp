// Drawing the pane header: the window colour, a rule below, the file name bold, the rest elided.
#include "PaneHeader.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <utility>

namespace sourcepane {

namespace {

// Pixels between the header's edges and its text; the header ends in a one-pixel rule.
constexpr int headerVerticalPadding = 3;
constexpr int headerHorizontalPadding = 8;
constexpr int headerRuleWidth = 1;

} // namespace

PaneHeader::PaneHeader(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PaneHeader::setText(const QString& fileName, const QString& text) {
    QString name = text.startsWith(fileName) ? fileName : QString();
    QString rest = text.mid(name.size());
    if (name == fileName_ && rest == rest_) {
        return;
    }
    fileName_ = std::move(name);
    rest_ = std::move(rest);
    update();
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

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const QString name = boldMetrics.elidedText(fileName_, Qt::ElideMiddle, area.width());
    painter.setFont(bold);
    painter.drawText(area, alignment, name);

    const QRect restArea = area.adjusted(boldMetrics.horizontalAdvance(name), 0, 0, 0);
    painter.setFont(font());
    painter.drawText(restArea, alignment,
                     fontMetrics().elidedText(rest_, Qt::ElideRight, restArea.width()));
}

} // namespace sourcepane
