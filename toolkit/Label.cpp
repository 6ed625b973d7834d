// The label handle: plain text, changed on the GUI thread whoever asks.
#include "Label.h"

#include "GuiThreadUpdate.h"
#include "Quoting.h"
#include "StringConversion.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QLabel>

namespace toolkit {

Label::Label(QWidget* labelWidget) : Element(labelWidget, Ownership::Borrowed) {
    std::string name = "the update of a label";
    if (auto* label = qobject_cast<QLabel*>(labelWidget)) {
        label->setTextFormat(Qt::PlainText);
        name = "the update of the label " + inQuotes(label->objectName().toStdString());
    }
    update_ = std::make_unique<GuiThreadUpdate>(std::move(name), [this] { show(); });
}

Label::~Label() = default;

void Label::setText(std::string_view text) {
    text_ = text;
    update_->request();
}

void Label::setToolTip(std::string_view text) {
    toolTip_ = text;
    update_->request();
}

void Label::keepAccessibleName(std::string_view name) {
    keptName_ = name;
    update_->request();
}

void Label::setSpokenText(std::string_view text) {
    spokenText_ = text;
    update_->request();
}

// QLabel::setText tells screen readers that the label's name, which is its text, changed,
// unless the label has an accessible name of its own; so the kept name is set before the text.
// QWidget::setAccessibleName and setAccessibleDescription tell them of a change themselves. A
// widget's accessible description is its tool tip unless set otherwise.
void Label::show() {
    auto* label = qobject_cast<QLabel*>(widget());
    if (label == nullptr) {
        return;
    }
    const bool keepsItsName = !keptName_.empty();
    if (keepsItsName) {
        const QString name = toQString(keptName_);
        if (label->accessibleName() != name) {
            label->setAccessibleName(name);
        }
        const QString spoken = toQString(spokenText_);
        if (label->accessibleDescription() != spoken) {
            label->setAccessibleDescription(spoken);
        }
    }
    const QString shown = toQString(text_);
    if (label->text() != shown) {
        label->setText(shown);
    }
    const QString tip = toQString(toolTip_);
    if (label->toolTip() != tip) {
        label->setToolTip(tip);
        QAccessibleEvent event(label, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace toolkit
