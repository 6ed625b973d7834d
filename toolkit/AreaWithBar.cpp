// The area above and the bar below, in a box layout without margins.
#include "AreaWithBar.h"

#include <QVBoxLayout>
#include <QWidget>

namespace toolkit {

AreaWithBar::AreaWithBar(Element& area, Element& bar) : Element(new QWidget, Ownership::Owned) {
    auto* layout = new QVBoxLayout(widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget* areaWidget = area.widget()) {
        layout->addWidget(areaWidget, 1);
    }
    if (QWidget* barWidget = bar.widget()) {
        layout->addWidget(barWidget, 0);
    }
}

AreaWithBar::~AreaWithBar() {
    QWidget* self = widget();
    if (self == nullptr) {
        return;
    }
    // Taken out first, so deleting this widget leaves the children's widgets to their elements.
    for (QWidget* child : self->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

} // namespace toolkit
