// The caption bar: a wrapping label, shown only with a caption, cut at a line end when it would
// take more than its room, described to screen readers.
#include "CaptionBar.h"

#include "toolkit/GuiThreadUpdate.h"
#include "toolkit/StringConversion.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QResizeEvent>
#include <QString>
#include <QTextLayout>

#include <cmath>

namespace sourcepane {

namespace {

constexpr int captionMargin = 6;
const QString ellipsis = QStringLiteral("\u2026");

// The panes' text at `step`, at the caption's scale, in the desktop's ordinary font: a caption
// is prose, read from afar.
QFont captionFontAt(int step) {
    const QFont paneText = fontAtStep(desktopFixedFont(), step);
    QFont font = QGuiApplication::font();
    if (paneText.pointSizeF() > 0) {
        font.setPointSizeF(paneText.pointSizeF() * captionTextScale);
    } else {
        font.setPixelSize(static_cast<int>(std::lround(paneText.pixelSize() * captionTextScale)));
    }
    return font;
}

// The lines `text` wraps into at `width` in `font`, laid out.
struct WrappedText {
    QTextLayout layout;
    int height = 0;
};

void wrap(WrappedText& wrapped, const QString& text, const QFont& font, int width) {
    QTextLayout& layout = wrapped.layout;
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    wrapped.height = static_cast<int>(std::ceil(height));
}

// `text` cut after as many whole lines as fit `height` at `width`, the last of them ending in an
// ellipsis (words taken off it until the ellipsis fits too); `text` itself when it fits whole.
QString cutToFit(const QString& text, const QFont& font, int width, int height) {
    WrappedText whole;
    wrap(whole, text, font, width);
    if (whole.height <= height) {
        return text;
    }
    int fitting = 0;
    for (int index = 0; index < whole.layout.lineCount(); ++index) {
        const QTextLine line = whole.layout.lineAt(index);
        if (std::ceil(line.y() + line.height()) > height) {
            break;
        }
        fitting = index + 1;
    }
    if (fitting == 0) {
        return ellipsis;
    }
    const QTextLine last = whole.layout.lineAt(fitting - 1);
    QString kept = text.left(last.textStart() + last.textLength()).trimmed();
    for (;;) {
        QString cut = kept + ellipsis;
        WrappedText tried;
        wrap(tried, cut, font, width);
        if (tried.layout.lineCount() <= fitting || kept.isEmpty()) {
            return cut;
        }
        const qsizetype space = kept.lastIndexOf(QLatin1Char(' '));
        kept = space > 0 ? kept.left(space).trimmed() : kept.left(kept.size() - 1);
    }
}

// The bar's label: it asks for the height of its whole caption, and shows as much of it as the
// room its window gives it holds.
class CaptionLabel : public QLabel {
public:
    CaptionLabel() {
        setObjectName(QStringLiteral("caption"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(captionMargin);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setFont(captionFontAt(paneTextStep()));
        hide();
    }

    void setCaption(const QString& caption) {
        caption_ = caption;
        showWhatFits();
        updateGeometry();
    }

    // The whole caption's height, whatever is shown of it; at the least, its first line.
    int heightForWidth(int width) const override { return heightOf(caption_, font(), width); }
    QSize minimumSizeHint() const override {
        return {QLabel::minimumSizeHint().width(), leastHeightOf(font())};
    }

    static int leastHeightOf(const QFont& font) {
        return QFontMetrics(font).lineSpacing() + 2 * captionMargin;
    }
    QSize sizeHint() const override {
        const QSize hint = QLabel::sizeHint();
        return {hint.width(), heightForWidth(width() > 0 ? width() : hint.width())};
    }

    static int heightOf(const QString& caption, const QFont& font, int width) {
        if (caption.isEmpty()) {
            return 0;
        }
        WrappedText wrapped;
        wrap(wrapped, caption, font, width - 2 * captionMargin);
        return wrapped.height + 2 * captionMargin;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showWhatFits();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            showWhatFits();
        }
    }

private:
    void showWhatFits() {
        const QString shown =
            cutToFit(caption_, font(), width() - 2 * captionMargin, height() - 2 * captionMargin);
        if (shown != text()) {
            setText(shown);
        }
    }

    QString caption_;
};

} // namespace

CaptionBar::CaptionBar() : toolkit::Element(new CaptionLabel, Ownership::Owned) {
    update_ = std::make_unique<toolkit::GuiThreadUpdate>("the update of the caption bar",
                                                         [this] { show(); });
}

CaptionBar::~CaptionBar() = default;

void CaptionBar::setCaption(std::string_view caption) {
    if (caption == caption_) {
        return;
    }
    caption_ = caption;
    update_->request();
}

int CaptionBar::heightAt(std::string_view caption, int width, int step) {
    return CaptionLabel::heightOf(toolkit::toQString(caption), captionFontAt(step), width);
}

int CaptionBar::leastHeightAt(int step) {
    return CaptionLabel::leastHeightOf(captionFontAt(step));
}

void CaptionBar::applyZoom() {
    if (QWidget* label = widget()) {
        label->setFont(captionFontAt(paneTextStep()));
    }
}

void CaptionBar::show() {
    auto* label = dynamic_cast<CaptionLabel*>(widget());
    if (label == nullptr) {
        return;
    }
    const QString text = toolkit::toQString(caption_);
    label->setCaption(text);
    label->setVisible(!text.isEmpty());
    // The window's description, which a screen reader reads with its title, says the step too,
    // whole even where the bar shows it cut.
    QWidget* window = label->window();
    if (window != label && window->accessibleDescription() != text) {
        window->setAccessibleDescription(text);
        QAccessibleEvent event(window, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace sourcepane
