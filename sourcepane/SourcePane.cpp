// The source pane: its state changes under the caller's lock, its widget follows on the GUI thread.
#include "SourcePane.h"

#include "PrintableText.h"
#include "SourceView.h"

#include "toolkit/UiLock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sourcepane {

namespace {

bool lineIsInRegion(const ShownLine& line, RegionNumber region) {
    return std::binary_search(line.regions.begin(), line.regions.end(), region);
}

// Between the header's parts, and inside a run of line numbers.
constexpr std::string_view headerSeparator = " \u2014 "; // an em dash between spaces
constexpr std::string_view lineRangeDash = "\u2013";     // an en dash

// "line 12", "lines 12–14" or "lines 12–14, 20": the file's numbers of the highlighted lines,
// runs of consecutive numbers written as ranges.
std::string lineRangesOf(const std::vector<ShownLine>& lines,
                         const std::vector<std::size_t>& highlighted) {
    std::string text = highlighted.size() == 1 ? "line " : "lines ";
    for (std::size_t index = 0; index < highlighted.size();) {
        const std::uint32_t first = lines[highlighted[index]].lineNumber;
        std::uint32_t last = first;
        ++index;
        while (index < highlighted.size() && lines[highlighted[index]].lineNumber == last + 1) {
            last = lines[highlighted[index]].lineNumber;
            ++index;
        }
        if (first != lines[highlighted.front()].lineNumber) {
            text += ", ";
        }
        text += std::to_string(first);
        if (last != first) {
            text.append(lineRangeDash).append(std::to_string(last));
        }
    }
    return text;
}

} // namespace

std::unique_ptr<SourcePane> SourcePane::create(io::SourceStream& stream,
                                               io::BaseWriter& errorWriter, PaneSetting setting,
                                               int naturalHeightInLines, toolkit::Element* extra) {
    if (extra != nullptr) {
        throw std::invalid_argument("SourcePane::create: no extra element is supported");
    }
    if (naturalHeightInLines < 1) {
        throw std::invalid_argument(
            "SourcePane::create: the natural height must be a line or more");
    }
    // The only setting takes the desktop's look, which the widget picks up by itself.
    (void)setting;
    // Read first: a failure here leaves nothing written and nothing made. The parse keeps what
    // the pane can show, so the file may change on disk from here on without the pane noticing.
    std::vector<std::string> complaints;
    AnnotatedSource source;
    try {
        source = stream.readWith([&complaints](std::string_view bytes) {
            // A read thrown away (the file shrank meanwhile) leaves no complaint behind.
            complaints.clear();
            return AnnotatedSource::parse(
                bytes, [&complaints](std::string_view line) { complaints.emplace_back(line); });
        });
    } catch (const std::bad_alloc&) {
        // Procedures too large to keep a copy of: the file cannot be loaded, like one that
        // cannot be read.
        throw io::OsError(ENOMEM, stream.name());
    }
    // The notice of bidirectional controls comes first, where it cannot be lost among a hundred
    // complaints; it names its line itself.
    if (const std::string notice = source.bidirectionalControlNotice(stream.name());
        !notice.empty()) {
        errorWriter.putText(notice);
    }
    for (const std::string& line : complaints) {
        errorWriter.putText(line);
    }

    auto state = std::make_shared<SourceViewState>();
    state->headerText = printable(stream.name());
    auto view = std::make_unique<SourceView>(state, stream.name(), naturalHeightInLines);
    std::unique_ptr<SourcePane> pane(
        new SourcePane(view.get(), std::move(source), stream.name(), std::move(state)));
    // The pane (an owning element) deletes the widget from here on.
    static_cast<void>(view.release());
    return pane;
}

SourcePane::SourcePane(QWidget* view, AnnotatedSource source, std::string fileName,
                       std::shared_ptr<SourceViewState> state)
    : toolkit::Element(view, Ownership::Owned), source_(std::move(source)),
      fileName_(std::move(fileName)), state_(std::move(state)) {}

// The widget goes with the element base; an update still queued for it is dropped by Qt.
SourcePane::~SourcePane() = default;

std::vector<std::string> SourcePane::listNames() const {
    return source_.procedureNames();
}

std::vector<RegionNumber> SourcePane::listRegions(const std::string& name) const {
    std::vector<RegionNumber> regions = source_.regionsOf(name);
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    return regions;
}

void SourcePane::clear() {
    state_->enteredProcedure.reset();
    state_->enteredProcedureIsMissing = false;
    state_->lines = std::make_shared<const std::vector<ShownLine>>();
    state_->highlightedRegion.reset();
    state_->highlightedLines.clear();
    state_->pendingScroll = SourceViewState::Scroll::Top;
    updateHeader(std::nullopt);
    scheduleRedraw();
}

void SourcePane::enter(const std::string& name, int scrollMode) {
    (void)scrollMode; // every value means ScrollMode::Centre, the only mode
    state_->enteredProcedure = name;
    state_->enteredProcedureIsMissing = !source_.hasProcedure(name);
    state_->lines = std::make_shared<const std::vector<ShownLine>>(source_.shownLines(name));
    state_->highlightedRegion.reset();
    state_->highlightedLines.clear();
    state_->pendingScroll = SourceViewState::Scroll::Top;
    updateHeader(std::nullopt);
    scheduleRedraw();
}

void SourcePane::at(RegionNumber region, int scrollMode) {
    (void)scrollMode; // every value means ScrollMode::Centre, the only mode
    if (regionObserver_) {
        regionObserver_(region);
    }
    const std::vector<ShownLine>& lines = *state_->lines;
    std::vector<std::size_t>& highlighted = state_->highlightedLines;
    highlighted.clear();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lineIsInRegion(lines[index], region)) {
            highlighted.push_back(index);
        }
    }
    if (highlighted.empty()) {
        state_->highlightedRegion.reset();
        // A scroll to a highlight queued earlier has nothing left to scroll to.
        if (state_->pendingScroll == SourceViewState::Scroll::HighlightInView) {
            state_->pendingScroll = SourceViewState::Scroll::Keep;
        }
    } else {
        state_->highlightedRegion = region;
        state_->pendingScroll = SourceViewState::Scroll::HighlightInView;
    }
    updateHeader(region);
    scheduleRedraw();
}

void SourcePane::setRegionObserver(std::function<void(RegionNumber)> observer) {
    regionObserver_ = std::move(observer);
}

const std::optional<std::string>& SourcePane::enteredProcedure() const {
    return state_->enteredProcedure;
}

bool SourcePane::enteredProcedureIsMissing() const {
    return state_->enteredProcedureIsMissing;
}

const std::vector<ShownLine>& SourcePane::shownLines() const {
    return *state_->lines;
}

std::optional<RegionNumber> SourcePane::highlightedRegion() const {
    return state_->highlightedRegion;
}

const std::vector<std::size_t>& SourcePane::highlightedLines() const {
    return state_->highlightedLines;
}

std::string SourcePane::headerText() const {
    return state_->headerText;
}

void SourcePane::updateHeader(std::optional<RegionNumber> askedRegion) {
    SourceViewState& state = *state_;
    ++state.changeCount;
    std::string text = printable(fileName_);
    if (!state.enteredProcedure) {
        state.headerText = std::move(text);
        return;
    }
    text += headerSeparator;
    if (state.enteredProcedureIsMissing) {
        state.headerText = std::move(text) + "no procedure " + printable(*state.enteredProcedure) +
                           " in this file";
        return;
    }
    text += printable(*state.enteredProcedure);
    if (askedRegion) {
        text += headerSeparator;
        if (state.highlightedLines.empty()) {
            text += "no region " + std::to_string(*askedRegion) + " in this file";
        } else {
            text += "region " + std::to_string(*askedRegion) + ", " +
                    lineRangesOf(*state.lines, state.highlightedLines);
        }
    }
    state.headerText = std::move(text);
}

void SourcePane::scheduleRedraw() {
    // Null once Qt has deleted the widget with its parent window; the state still changes.
    auto* view = qobject_cast<SourceView*>(widget());
    if (view == nullptr) {
        return;
    }
    if (state_->redrawQueued.exchange(true)) {
        return;
    }
    // The widget is the context: Qt drops the call if the widget is deleted first, so the raw
    // pointer is never followed after the pane (and its widget) are gone. The widget reads the
    // shared state itself, so nothing here refers to this pane.
    toolkit::queueLockedUpdate(view, [view] { view->followState(); });
}

} // namespace sourcepane
