// Sharing the views window among its panes by need, and fitting their text to it.
#include "PaneRoom.h"

#include "CaptionBar.h"
#include "SourcePane.h"
#include "SourceView.h"
#include "Zoom.h"

#include "toolkit/ActionGuard.h"
#include "toolkit/AreaWithBar.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace sourcepane {

namespace {

// Asks for an update whenever a widget it watches changes size.
class SizeWatcher : public QObject {
public:
    explicit SizeWatcher(PaneRoom& room) : room_(room) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            room_.requestUpdate();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    PaneRoom& room_;
};

// The split's panes in order, null for a child that is no source pane.
std::vector<const SourcePane*> panesOf(const toolkit::VerticalSplit& split) {
    std::vector<const SourcePane*> panes;
    const std::vector<const toolkit::Element*> children = split.children();
    for (std::size_t position = 0; position < children.size(); position += 2) {
        panes.push_back(dynamic_cast<const SourcePane*>(children[position]));
    }
    return panes;
}

const SourceView* viewOf(const SourcePane* pane) {
    return pane != nullptr ? qobject_cast<const SourceView*>(pane->widget()) : nullptr;
}

// A pane that shows lines, rather than a note or nothing: the panes fit is for.
bool showsLines(const toolkit::PaneNeed& need) {
    return !need.down.exact && need.down.content > 0;
}

bool holds(const QSize& room, const toolkit::PaneNeed& need) {
    return room.width() >= need.across.whole() && room.height() >= need.down.whole();
}

} // namespace

PaneRoom::PaneRoom(toolkit::VerticalSplit& split, toolkit::Element& window)
    : split_(split), window_(window), watcher_(std::make_unique<SizeWatcher>(*this)) {
    if (QWidget* widget = window_.widget()) {
        widget->installEventFilter(watcher_.get());
    }
}

PaneRoom::~PaneRoom() = default;

void PaneRoom::setTextSizing(TextSizing sizing) {
    sizing_ = sizing;
    if (sizing_ == TextSizing::Chosen) {
        setFittedStep(std::nullopt);
    }
    requestUpdate();
}

void PaneRoom::setCaptions(std::vector<std::string> captions) {
    captions_ = std::move(captions);
}

void PaneRoom::requestUpdate() {
    if (updateQueued_) {
        return;
    }
    updateQueued_ = true;
    toolkit::queueGuarded(watcher_.get(), "sharing the room among the panes", [this] {
        updateQueued_ = false;
        update();
    });
}

void PaneRoom::update() {
    // A pane a Reparse made is watched from its first update on; watching one twice is once.
    for (const SourcePane* pane : panesOf(split_)) {
        if (pane != nullptr && pane->widget() != nullptr) {
            pane->widget()->installEventFilter(watcher_.get());
        }
    }
    setFittedStep(sizing_ == TextSizing::Fit ? std::optional<int>(fitStep()) : std::nullopt);
    split_.shareByNeed(needsAt(paneTextStep()));
}

// Each step makes every part of a pane larger, so once a step is too large every larger one
// is too: the largest that fits is found by halving.
int PaneRoom::fitStep() const {
    const std::vector<toolkit::PaneNeed> desktop = needsAt(0);
    if (std::none_of(desktop.begin(), desktop.end(), showsLines) || !fitsAt(1)) {
        return 0;
    }
    int fitting = 1;
    int tooLarge = largestZoomStep() + 1;
    while (tooLarge - fitting > 1) {
        const int middle = fitting + (tooLarge - fitting) / 2;
        (fitsAt(middle) ? fitting : tooLarge) = middle;
    }
    return fitting;
}

std::vector<toolkit::PaneNeed> PaneRoom::needsAt(int step) const {
    std::vector<toolkit::PaneNeed> needs;
    for (const SourcePane* pane : panesOf(split_)) {
        const SourceView* view = viewOf(pane);
        needs.push_back(view != nullptr ? view->needAt(step, pane->model()) : toolkit::PaneNeed{});
    }
    return needs;
}

// Every pane that shows lines holds them whole in the room it would get at that step: the
// room shared by their needs there, or where the user has dragged the bars, the room they
// have now.
bool PaneRoom::fitsAt(int step) const {
    const QWidget* window = window_.widget();
    if (window == nullptr) {
        return false;
    }
    const std::vector<toolkit::PaneNeed> needs = needsAt(step);
    const QSize area(window->width(), window->height() - captionRoomAt(step));
    const std::vector<QSize> rooms =
        split_.isHeldByHand() ? split_.paneSizes() : split_.planByNeed(needs, area).panes;
    for (std::size_t index = 0; index < needs.size() && index < rooms.size(); ++index) {
        if (showsLines(needs[index]) && !holds(rooms[index], needs[index])) {
            return false;
        }
    }
    return true;
}

int PaneRoom::captionRoomAt(int step) const {
    const QWidget* window = window_.widget();
    if (window == nullptr || captions_.empty()) {
        return 0;
    }
    int tallest = 0;
    for (const std::string& caption : captions_) {
        tallest = std::max(tallest, CaptionBar::heightAt(caption, window->width(), step));
    }
    return toolkit::AreaWithBar::barHeightIn(window->height(), tallest,
                                             CaptionBar::leastHeightAt(step));
}

} // namespace sourcepane
