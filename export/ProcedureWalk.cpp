// Driving the pane models through a procedure's steps, and reading off what they show.
#include "ProcedureWalk.h"

#include "PageText.h"

#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/annotations/NameSets.h"
#include "sourcepane/annotations/StepPosition.h"

#include <string_view>

namespace pageexport {

namespace {

using sourcepane::PaneModel;

// Between the parts of a heading, as the panes' headers write it.
constexpr std::string_view headingSeparator = " \u2014 "; // an em dash between spaces
constexpr auto centre = sourcepane::ScrollMode::Centre;

// The pane's header after its file name: "Partition — region 3, lines 12–14" or
// "no procedure InsertionSort in this file".
std::string headerAfterFileName(const PaneModel& model) {
    const std::string& header = model.headerText();
    const std::string prefix = model.shownFileName() + std::string(headingSeparator);
    return header.starts_with(prefix) ? header.substr(prefix.size()) : header;
}

// What a pane's heading says under its file name: its header after the name, valid UTF-8 (the
// header writes names printable, but leaves a name's invalid bytes as they are).
std::string paneHeading(const PaneModel& model) {
    return validUtf8(headerAfterFileName(model));
}

// Where the walk stands at the `step`th of `regions`, counted from 0.
sourcepane::StepPosition positionOf(std::size_t step,
                                    const std::vector<sourcepane::RegionNumber>& regions) {
    return {step + 1, regions.size()};
}

// Steps `model` through `regions`, noting what it shows at each, and each step's lit lines as
// "quicksort.c line 38" (empty when it lights none).
PaneWalk walkPane(PaneModel& model, const std::string& name,
                  const std::vector<sourcepane::RegionNumber>& regions,
                  std::vector<std::string>& litLines) {
    model.clear();
    model.enter(name, centre);
    PaneWalk pane{.note = validUtf8(model.noteText()),
                  .entered = paneHeading(model),
                  .lit = {},
                  .headings = {}};
    litLines.assign(regions.size(), {});
    for (std::size_t step = 0; step < regions.size(); ++step) {
        model.at(regions[step], centre);
        model.setStepPosition(positionOf(step, regions));
        const std::span<const sourcepane::ShownLineRange> lit = model.highlightedRanges();
        pane.lit.emplace_back(lit.begin(), lit.end());
        pane.headings.push_back(paneHeading(model));
        if (!lit.empty()) {
            litLines[step] =
                validUtf8(model.shownFileName()) + " " + model.highlightedLineNumbers();
        }
    }
    return pane;
}

} // namespace

ProcedureWalk walkProcedure(const std::string& name, const std::vector<PaneModel*>& models,
                            PageNotes notes) {
    std::vector<const PaneModel*> constModels(models.begin(), models.end());
    const std::vector<sourcepane::RegionNumber> regions =
        sourcepane::unionOfRegions(name, constModels);
    ProcedureWalk walk{
        .name = shownText(name), .anchor = percentEncoded(name), .steps = {}, .panes = {}};
    std::vector<std::vector<std::string>> litLines(models.size());
    for (std::size_t file = 0; file < models.size(); ++file) {
        walk.panes.push_back(walkPane(*models[file], name, regions, litLines[file]));
    }
    // The files in command-line order, as the program gives them their captions.
    std::vector<sourcepane::NamedSource> sources;
    sources.reserve(models.size());
    for (const PaneModel* model : models) {
        sources.push_back({model->fileName(), &model->source()});
    }
    for (std::size_t step = 0; step < regions.size(); ++step) {
        StepShown shown{.region = regions[step],
                        .position = sourcepane::describeStep(positionOf(step, regions)),
                        .caption = validUtf8(sourcepane::captionOf(sources, name, regions[step])),
                        .where = {},
                        .notes = {}};
        if (notes == PageNotes::Shown) {
            for (const sourcepane::FileNote& note :
                 sourcepane::notesOf(sources, name, regions[step])) {
                shown.notes.push_back({shownText(note.fileName), validUtf8(note.text)});
            }
        }
        for (const std::vector<std::string>& file : litLines) {
            if (file[step].empty()) {
                continue;
            }
            shown.where += (shown.where.empty() ? "" : "; ") + file[step];
        }
        walk.steps.push_back(std::move(shown));
    }
    return walk;
}

} // namespace pageexport
