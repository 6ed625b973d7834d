// The first line of a region over several panes, for the presenter's look ahead.
#include "StepPreview.h"

#include "FileSet.h"
#include "PrintableText.h"
#include "TabStops.h"

namespace sourcepane {

namespace {

// A region opening with blank lines (a tag above a blank line gives it that line) is looked
// into this far for one with code on it; a preview needs no more.
constexpr std::size_t linesLookedAt = 16;

// The first line with more than blanks among the first linesLookedAt of `ranges`, printable,
// its tabs expanded as the pane expands them and then its indentation dropped; empty when there
// is none.
std::string firstCodeOf(const ProcedureLines& lines, std::span<const ShownLineRange> ranges,
                        int tabWidth) {
    std::size_t looked = 0;
    for (const ShownLineRange& range : ranges) {
        for (std::size_t index = range.begin; index < range.end; ++index) {
            if (looked++ == linesLookedAt) {
                return {};
            }
            const std::string shown = printable(expandTabs(lines.text(index), tabWidth));
            if (const std::size_t start = shown.find_first_not_of(' ');
                start != std::string::npos) {
                return shown.substr(start);
            }
        }
    }
    return {};
}

} // namespace

std::optional<FileLine> firstLineOfRegion(const std::vector<const PaneModel*>& models,
                                          RegionNumber region) {
    for (const PaneModel* model : models) {
        const ProcedureLines& lines = model->lines();
        const std::string code = firstCodeOf(lines, lines.linesOfRegion(region), model->tabWidth());
        if (!code.empty()) {
            return FileLine{model->shownFileName(), shortenedCaption(code, previewLineBytes)};
        }
    }
    return std::nullopt;
}

} // namespace sourcepane
