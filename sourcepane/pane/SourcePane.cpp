// The source pane: its model changes under the caller's lock, its widget follows on the GUI thread.
#include "SourcePane.h"

#include "SourceView.h"
#include "sourcepane/annotations/SourceFile.h"
#include "sourcepane/syntax/Languages.h"

#include "toolkit/ActionGuard.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace sourcepane {

namespace {

void checkArguments(int naturalHeightInLines, const toolkit::Element* extra) {
    if (extra != nullptr) {
        throw std::invalid_argument("SourcePane::create: no extra element is supported");
    }
    if (naturalHeightInLines < 1) {
        throw std::invalid_argument(
            "SourcePane::create: the natural height must be a line or more");
    }
}

} // namespace

std::unique_ptr<SourcePane> SourcePane::create(io::SourceStream& stream,
                                               io::BaseWriter& errorWriter, PaneSetting setting,
                                               int naturalHeightInLines, toolkit::Element* extra) {
    checkArguments(naturalHeightInLines, extra);
    // Read first: a failure here leaves nothing written and nothing made.
    AnnotatedSource source = readAnnotatedSource(
        stream, [&errorWriter](std::string_view line) { errorWriter.putText(line); });
    return create(std::move(source), stream.name(), errorWriter, setting, naturalHeightInLines,
                  extra);
}

std::unique_ptr<SourcePane> SourcePane::create(AnnotatedSource source, const std::string& fileName,
                                               io::BaseWriter& errorWriter, PaneSetting setting,
                                               int naturalHeightInLines, toolkit::Element* extra) {
    checkArguments(naturalHeightInLines, extra);
    // The only setting takes the desktop's look, which the widget picks up by itself.
    (void)setting;
    if (const std::string warning = languageWarningFor(fileName); !warning.empty()) {
        errorWriter.putText(warning);
    }
    auto model = std::make_shared<PaneModel>(std::move(source), fileName, tabWidthFor(fileName));
    auto view = std::make_unique<SourceView>(model->takeSnapshot(), fileName, naturalHeightInLines);
    std::unique_ptr<SourcePane> pane(new SourcePane(view.get(), std::move(model)));
    // The pane (an owning element) deletes the widget from here on.
    static_cast<void>(view.release());
    return pane;
}

SourcePane::SourcePane(QWidget* view, std::shared_ptr<PaneModel> model)
    : toolkit::Element(view, Ownership::Owned), model_(std::move(model)),
      redrawName_("the redraw of the pane of " + model_->shownFileName()) {}

// The widget goes with the element base; an update still queued for it is dropped by Qt.
SourcePane::~SourcePane() = default;

std::vector<std::string> SourcePane::listNames() const {
    return model_->listNames();
}

std::vector<RegionNumber> SourcePane::listRegions(const std::string& name) const {
    return model_->listRegions(name);
}

void SourcePane::clear() {
    const bool redrawQueued = model_->hasChangesNotTaken();
    model_->clear();
    scheduleRedraw(redrawQueued);
}

void SourcePane::enter(const std::string& name, ScrollMode scrollMode) {
    const bool redrawQueued = model_->hasChangesNotTaken();
    model_->enter(name, scrollMode);
    scheduleRedraw(redrawQueued);
}

void SourcePane::at(RegionNumber region, ScrollMode scrollMode) {
    if (regionObserver_) {
        regionObserver_(region);
    }
    const bool redrawQueued = model_->hasChangesNotTaken();
    model_->at(region, scrollMode);
    scheduleRedraw(redrawQueued);
}

void SourcePane::setStepPosition(const std::optional<StepPosition>& position) {
    const bool redrawQueued = model_->hasChangesNotTaken();
    model_->setStepPosition(position);
    if (model_->hasChangesNotTaken()) {
        scheduleRedraw(redrawQueued);
    }
}

// Nothing for screen readers to hear, so the model marks no change; a redraw queued already
// takes the new look with it.
void SourcePane::setDimming(Dimming dimming) {
    if (dimming == model_->dimming()) {
        return;
    }
    const bool redrawQueued = model_->hasChangesNotTaken();
    model_->setDimming(dimming);
    scheduleRedraw(redrawQueued);
}

void SourcePane::setRegionObserver(std::function<void(RegionNumber)> observer) {
    regionObserver_ = std::move(observer);
}

// A change the widget has not taken yet has an update queued already, which will take this one
// too: a burst of changes (a Step over four panes, a pick) costs one redraw.
void SourcePane::scheduleRedraw(bool redrawQueued) {
    if (redrawQueued) {
        return;
    }
    // Null once Qt has deleted the widget with its parent window; the model still changes.
    auto* view = qobject_cast<SourceView*>(widget());
    if (view == nullptr) {
        return;
    }
    // The widget is the context: Qt drops the call if the widget is deleted first, so the raw
    // pointer is never followed after the pane (and its widget) are gone.
    toolkit::queueGuarded(view, redrawName_,
                          [view, model = model_] { view->showSnapshot(model->takeSnapshot()); });
}

} // namespace sourcepane
