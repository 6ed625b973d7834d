// The caption bar: a wrapping label, shown only with a caption, described to screen readers.
#include "CaptionBar.h"

#include "toolkit/GuiThreadUpdate.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QString>

#include <cmath>

namespace sourcepane {

namespace {

// The panes' text as it is now, at the caption's scale, in the desktop's ordinary font: a
// caption is prose, read from afar.
QFont captionFont() {
    const QFont paneText = zoomedFont(desktopFixedFont());
    QFont font = QGuiApplication::font();
    if (paneText.pointSizeF() > 0) {
        font.setPointSizeF(paneText.pointSizeF() * captionTextScale);
    } else {
        font.setPixelSize(static_cast<int>(std::lround(paneText.pixelSize() * captionTextScale)));
    }
    return font;
}

QLabel* newCaptionLabel() {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("caption"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMargin(6);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFont(captionFont());
    label->hide();
    return label;
}

} // namespace

CaptionBar::CaptionBar() : toolkit::Element(newCaptionLabel(), Ownership::Owned) {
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

void CaptionBar::applyZoom() {
    if (QWidget* label = widget()) {
        label->setFont(captionFont());
    }
}

void CaptionBar::show() {
    auto* label = qobject_cast<QLabel*>(widget());
    if (label == nullptr) {
        return;
    }
    const QString text =
        QString::fromUtf8(caption_.data(), static_cast<qsizetype>(caption_.size()));
    label->setText(text);
    label->setVisible(!text.isEmpty());
    // The window's description, which a screen reader reads with its title, says the step too.
    QWidget* window = label->window();
    if (window != label && window->accessibleDescription() != text) {
        window->setAccessibleDescription(text);
        QAccessibleEvent event(window, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace sourcepane
