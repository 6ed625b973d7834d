// The pane's rules: entering, highlighting, the header and note, and the snapshots a view draws.
#include "PaneModel.h"

#include "PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

namespace sourcepane {

namespace {

bool lineIsInRegion(const ShownLine& line, RegionNumber region) {
    // The binary search needs the line's regions in ascending order; in any other order it could
    // miss one.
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
        // Only the first run starts at the front line's number, so every later run gets a comma
        // before it.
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

// Members are initialised in the order the class declares them: shownFileName_ reads the member
// fileName_, as the parameter has been moved from by then, and headerText_ copies shownFileName_.
// Moving those declarations around would break this.
PaneModel::PaneModel(AnnotatedSource source, std::string fileName, int tabWidth)
    : source_(std::move(source)), fileName_(std::move(fileName)), tabWidth_(tabWidth),
      shownFileName_(printable(fileName_)),
      lines_(std::make_shared<const std::vector<ShownLine>>()), headerText_(shownFileName_) {}

std::vector<std::string> PaneModel::listNames() const {
    return source_.procedureNames();
}

std::vector<RegionNumber> PaneModel::listRegions(const std::string& name) const {
    std::vector<RegionNumber> regions = source_.regionsOf(name);
    std::sort(regions.begin(), regions.end());
    // std::unique drops only neighbouring duplicates, hence the sort first: 3, 1, 3 becomes 1, 3,
    // 3 and then 1, 3.
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    return regions;
}

void PaneModel::showLines(std::vector<ShownLine> lines) {
    // A new vector each time, even for the same procedure: snapshots already taken keep the old
    // one, and the changed pointer tells a view to take the lines anew. The highlight goes too,
    // because its indices belong to the old lines.
    lines_ = std::make_shared<const std::vector<ShownLine>>(std::move(lines));
    askedRegion_.reset();
    stepPosition_.reset();
    highlightedRegion_.reset();
    highlightedLines_.clear();
    pendingScroll_ = ScrollRequest::Top;
}

void PaneModel::clear() {
    enteredProcedure_.reset();
    enteredProcedureIsMissing_ = false;
    showLines({});
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::enter(const std::string& name, ScrollMode /*scrollMode: Centre, the only one*/) {
    enteredProcedure_ = name;
    enteredProcedureIsMissing_ = !source_.hasProcedure(name);
    showLines(source_.shownLines(name));
    // Comes after showLines(), which drops the asked region and the step position; a header
    // written earlier would still name them.
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::setStepPosition(std::optional<StepPosition> position) {
    // Returns before the change flag is touched, so a change still waiting for a snapshot stays
    // reported.
    if (position == stepPosition_) {
        return;
    }
    stepPosition_ = position;
    updateHeader();
    changesNotTaken_ = true;
}

void PaneModel::at(RegionNumber region, ScrollMode /*scrollMode: Centre, the only one*/) {
    const std::vector<ShownLine>& lines = *lines_;
    highlightedLines_.clear();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (lineIsInRegion(lines[index], region)) {
            highlightedLines_.push_back(index);
        }
    }
    if (highlightedLines_.empty()) {
        highlightedRegion_.reset();
        // Takes back only a scroll to a highlight. A Top still pending from enter() stays, so the
        // procedure is shown from its first line even when the region asked for is missing.
        if (pendingScroll_ == ScrollRequest::HighlightInView) {
            pendingScroll_ = ScrollRequest::Keep;
        }
    } else {
        highlightedRegion_ = region;
        pendingScroll_ = ScrollRequest::HighlightInView;
    }
    // Kept even when no line matched, so that the header can name the region that is missing. It
    // must be set before updateHeader() reads it.
    askedRegion_ = region;
    updateHeader();
    changesNotTaken_ = true;
}

std::string PaneModel::noteText() const {
    if (!enteredProcedureIsMissing_ || !enteredProcedure_) {
        return {};
    }
    return "No procedure " + printable(*enteredProcedure_) + " in this file";
}

PaneSnapshot PaneModel::takeSnapshot() {
    // Worked out for each snapshot while dimming_ keeps the setting, so dimming returns with the
    // next highlight.
    const Dimming shownDimming = highlightedLines_.empty() ? Dimming::None : dimming_;
    // The values are given in the order PaneSnapshot declares its members. The pending scroll and
    // the change flag are copied here before the lines below reset them, so each request reaches
    // one snapshot only.
    PaneSnapshot snapshot{lines_,           highlightedLines_, shownFileName_,
                          headerText_,      noteText(),        pendingScroll_,
                          changesNotTaken_, shownDimming,      tabWidth_};
    pendingScroll_ = ScrollRequest::Keep;
    changesNotTaken_ = false;
    return snapshot;
}

void PaneModel::updateHeader() {
    std::string text = shownFileName_;
    // With no procedure entered the header is the file name alone, even if a step position is set.
    if (!enteredProcedure_) {
        headerText_ = std::move(text);
        return;
    }
    text += headerSeparator;
    if (enteredProcedureIsMissing_) {
        text += "no procedure " + printable(*enteredProcedure_) + " in this file";
    } else {
        text += printable(*enteredProcedure_);
        if (askedRegion_) {
            text += headerSeparator;
            if (highlightedLines_.empty()) {
                text += "no region " + std::to_string(*askedRegion_) + " in this file";
            } else {
                text += "region " + std::to_string(*askedRegion_) + ", " +
                        lineRangesOf(*lines_, highlightedLines_);
            }
        }
    }
    // Stands outside the branches above, so a missing procedure or region still gets its step
    // position.
    if (stepPosition_) {
        text.append(headerSeparator).append(describeStep(*stepPosition_));
    }
    headerText_ = std::move(text);
}

} // namespace sourcepane
