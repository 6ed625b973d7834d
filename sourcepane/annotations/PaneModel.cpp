// The pane's rules: entering, highlighting, the header and note, and the snapshots a view draws.
#include "PaneModel.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace sourcepane {

namespace {

// Between the header's parts, and inside a run of line numbers.
constexpr std::string_view headerSeparator = " \u2014 "; // an em dash between spaces
constexpr std::string_view lineRangeDash = "\u2013";     // an en dash

// "line 12", "lines 12–14" or "lines 12–14, 20": the file's numbers of the highlighted lines
// (`lineCount` of them), runs of consecutive numbers written as ranges; past headerLineRuns runs
// the rest only counted, "lines 2, 11, 20, 29, 38, 47, 56, 65 and 555,548 more lines", so the
// header of a region spread over a million lines costs what one of a few lines costs.
std::string lineRangesOf(const ProcedureLines& lines, std::span<const ShownLineRange> highlighted,
                         std::size_t lineCount) {
    std::string text = lineCount == 1 ? "line " : "lines ";
    std::size_t listed = 0;
    bool first = true;
    for (const LineNumberRun& run : lines.lineNumberRuns(highlighted, headerLineRuns)) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += std::to_string(run.first);
        if (run.last != run.first) {
            text.append(lineRangeDash).append(std::to_string(run.last));
        }
        listed += run.last - run.first + 1;
    }
    if (listed < lineCount) {
        const std::size_t more = lineCount - listed;
        text += " and " + withDigitGroups(more) + (more == 1 ? " more line" : " more lines");
    }
    return text;
}

// Shared by every model that shows no lines.
const std::shared_ptr<const ProcedureLines>& noLines() {
    static const auto none = std::make_shared<const ProcedureLines>();
    return none;
}

} // namespace

PaneModel::PaneModel(AnnotatedSource source, std::string fileName, int tabWidth)
    : source_(std::move(source)), fileName_(std::move(fileName)), tabWidth_(tabWidth),
      shownFileName_(printable(fileName_)), lines_(noLines()), headerText_(shownFileName_),
      shownHeaderText_(shownFileName_), shownHeaderKeptBytes_(shownFileName_.size()) {}

std::vector<std::string> PaneModel::listNames() const {
    return source_.procedureNames();
}

std::vector<RegionNumber> PaneModel::listRegions(const std::string& name) const {
    if (indexedLines_ && name == indexedProcedure_) {
        const std::span<const RegionNumber> indexed = indexedLines_->regions();
        return {indexed.begin(), indexed.end()};
    }
    std::vector<RegionNumber> regions = source_.regionsOf(name);
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    return regions;
}

void PaneModel::showLines(std::shared_ptr<const ProcedureLines> lines) {
    lines_ = std::move(lines);
    askedRegion_.reset();
    stepPosition_.reset();
    highlightedRegion_.reset();
    highlighted_ = {};
    pendingScroll_ = ScrollRequest::Top;
}

void PaneModel::clear() {
    enteredProcedure_.reset();
    enteredProcedureIsMissing_ = false;
    showLines(noLines());
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::enter(const std::string& name, ScrollMode /*scrollMode: Centre, the only one*/) {
    enteredProcedure_ = name;
    enteredProcedureIsMissing_ = !source_.hasProcedure(name);
    if (!indexedLines_ || name != indexedProcedure_) {
        indexedLines_.reset();
        indexedLines_ = std::make_shared<const ProcedureLines>(source_.linesOf(name));
        indexedProcedure_ = name;
    }
    showLines(indexedLines_);
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::setStepPosition(const std::optional<StepPosition>& position) {
    if (position == stepPosition_) {
        return;
    }
    stepPosition_ = position;
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::at(RegionNumber region, ScrollMode /*scrollMode: Centre, the only one*/) {
    highlighted_ = lines_->linesOfRegion(region);
    if (highlighted_.empty()) {
        highlightedRegion_.reset();
        if (pendingScroll_ == ScrollRequest::HighlightInView) {
            pendingScroll_ = ScrollRequest::Keep;
        }
    } else {
        highlightedRegion_ = region;
        pendingScroll_ = ScrollRequest::HighlightInView;
    }
    askedRegion_ = region;
    updateHeader();
    changesNotTaken_ = true;
}

std::vector<std::size_t> PaneModel::highlightedLines() const {
    return indicesOf(highlighted_);
}

std::string PaneModel::highlightedLineNumbers() const {
    return highlighted_.empty() || !askedRegion_
               ? std::string()
               : lineRangesOf(*lines_, highlighted_, lines_->shownLineCountOf(*askedRegion_));
}

std::string PaneModel::noteText() const {
    if (!enteredProcedureIsMissing_ || !enteredProcedure_) {
        return {};
    }
    return "No procedure " + printable(*enteredProcedure_) + " in this file";
}

std::optional<std::size_t> PaneModel::widestShownColumns() const {
    if (lines_->size() > widestLineMeasuredUpTo) {
        return std::nullopt;
    }
    if (measuredLines_ != lines_) {
        std::size_t widest = 0;
        for (std::size_t index = 0; index < lines_->size(); ++index) {
            widest = std::max(widest, columnsOf(lines_->text(index), tabWidth_));
        }
        measuredLines_ = lines_;
        widestMeasured_ = widest;
    }
    return widestMeasured_;
}

PaneSnapshot PaneModel::takeSnapshot() {
    const Dimming shownDimming = highlighted_.empty() ? Dimming::None : dimming_;
    PaneSnapshot snapshot{.lines = lines_,
                          .highlighted = highlighted_,
                          .fileName = shownFileName_,
                          .headerText = headerText_,
                          .shownHeaderText = shownHeaderText_,
                          .shownHeaderKeptBytes = shownHeaderKeptBytes_,
                          .noteText = noteText(),
                          .scroll = pendingScroll_,
                          .changed = changesNotTaken_,
                          .dimming = shownDimming,
                          .tabWidth = tabWidth_,
                          .widestLineColumns = widestShownColumns()};
    pendingScroll_ = ScrollRequest::Keep;
    changesNotTaken_ = false;
    return snapshot;
}

void PaneModel::updateHeader() {
    // Written as the audience reads it; screen readers and the presenter are told, after the
    // step, what the last one means too.
    std::string text = shownFileName_;
    std::size_t kept = std::string::npos;
    // The step comes before the lines, which may run long: a narrow header cuts them, never it.
    const auto appendStep = [&] {
        if (stepPosition_) {
            text.append(headerSeparator).append(describeStepForTheAudience(*stepPosition_));
        }
        kept = text.size();
    };
    if (enteredProcedure_) {
        text += headerSeparator;
        if (enteredProcedureIsMissing_) {
            text += "no procedure " + printable(*enteredProcedure_) + " in this file";
            appendStep();
        } else {
            text += printable(*enteredProcedure_);
            appendStep();
            if (askedRegion_) {
                text += headerSeparator;
                if (highlighted_.empty()) {
                    text += "no region " + std::to_string(*askedRegion_) + " in this file";
                } else {
                    text +=
                        "region " + std::to_string(*askedRegion_) + ", " + highlightedLineNumbers();
                }
            }
        }
    }
    shownHeaderKeptBytes_ = std::min(kept, text.size());
    headerText_ = text;
    // Right after the step, where the header says one.
    if (stepPosition_ && kept != std::string::npos) {
        headerText_.insert(shownHeaderKeptBytes_, whatTheLastStepDoes(*stepPosition_));
    }
    shownHeaderText_ = std::move(text);
}

} // namespace sourcepane
