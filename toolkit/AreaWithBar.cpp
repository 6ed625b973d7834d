// The area above and the bar below: the bar placed first, at its height for the width, the area
// taking what is left.
#include "AreaWithBar.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <algorithm>

namespace toolkit {

namespace {

// Two items, the area and the bar. Unlike a box layout, which squeezes both when the window is
// lower than both minimums, it gives the bar its height first (at most barShare of the window)
// and the area the rest, so a wrapping bar is never cut in half.
class AreaAboveBar : public QLayout {
public:
    AreaAboveBar(QWidget* parent, QWidget* area, QWidget* bar) : QLayout(parent) {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
        addChildWidget(area);
        addChildWidget(bar);
        items_ = {new QWidgetItem(area), new QWidgetItem(bar)};
    }
    ~AreaAboveBar() override { qDeleteAll(items_); }

    AreaAboveBar(const AreaAboveBar&) = delete;
    AreaAboveBar& operator=(const AreaAboveBar&) = delete;

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }

    QSize sizeHint() const override { return stacked(&QLayoutItem::sizeHint); }
    QSize minimumSize() const override { return stacked(&QLayoutItem::minimumSize); }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int barHeight = barHeightFor(rect);
        if (QLayoutItem* bar = barItem()) {
            bar->setGeometry(
                QRect(rect.left(), rect.bottom() + 1 - barHeight, rect.width(), barHeight));
        }
        if (QLayoutItem* area = areaItem()) {
            area->setGeometry(
                QRect(rect.left(), rect.top(), rect.width(), rect.height() - barHeight));
        }
    }

private:
    QLayoutItem* areaItem() const { return items_.value(0); }
    QLayoutItem* barItem() const { return items_.value(1); }

    int barHeightFor(const QRect& rect) const {
        const QLayoutItem* bar = barItem();
        if (bar == nullptr || bar->isEmpty()) {
            return 0;
        }
        const int wanted =
            bar->hasHeightForWidth() ? bar->heightForWidth(rect.width()) : bar->sizeHint().height();
        return AreaWithBar::barHeightIn(rect.height(), wanted, bar->minimumSize().height());
    }

    // The area's size of the kind asked, with the bar's height below it.
    QSize stacked(QSize (QLayoutItem::*sizeOf)() const) const {
        QSize size;
        if (const QLayoutItem* area = areaItem()) {
            size = (area->*sizeOf)();
        }
        if (const QLayoutItem* bar = barItem(); bar != nullptr && !bar->isEmpty()) {
            const QSize barSize = (bar->*sizeOf)();
            size = QSize(std::max(size.width(), barSize.width()), size.height() + barSize.height());
        }
        return size;
    }

    QList<QLayoutItem*> items_;
};

} // namespace

// A low window still shows the bar's least (a caption's first line), cut or not.
int AreaWithBar::barHeightIn(int height, int wanted, int least) {
    const int share = std::max(static_cast<int>(height * barShare), least);
    return std::clamp(wanted, 0, std::max(0, std::min(share, height)));
}

AreaWithBar::AreaWithBar(Element& area, Element& bar) : Element(new QWidget, Ownership::Owned) {
    QWidget* areaWidget = area.widget();
    QWidget* barWidget = bar.widget();
    if (areaWidget != nullptr && barWidget != nullptr) {
        new AreaAboveBar(widget(), areaWidget, barWidget);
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
