// Writing the page's text: procedures, their steps and their code, as HTML.
#include "ReadingText.h"

#include "PageText.h"

#include "sourcepane/annotations/StepPosition.h"

namespace pageexport {

namespace {

// The step's notes, when the page shows them: a block under its caption, each after its file's
// name.
void appendNotes(std::string& out, const std::vector<StepNote>& notes) {
    // Without this, a step with no notes would still get a "Notes" title over an empty block. The
    // list is also empty when the walk was not asked for notes.
    if (notes.empty()) {
        return;
    }
    out += "<div class=\"notes\"><p class=\"notes-title\">Notes</p>";
    for (const StepNote& note : notes) {
        out += "<p><span class=\"note-file\">" + escapeHtml(note.file) + ":</span> " +
               escapeHtml(note.text) + "</p>";
    }
    out += "</div>";
}

// "Step 3: quicksort.c line 38; quicksort.pas line 25", then the caption and the notes.
void appendSteps(std::string& out, const ProcedureWalk& procedure) {
    // A procedure without regions gets a sentence in place of an empty list.
    if (procedure.steps.empty()) {
        out += "<p class=\"note\">No regions to step through.</p>\n";
        return;
    }
    out += "<ol class=\"steps\">\n";
    for (std::size_t step = 0; step < procedure.steps.size(); ++step) {
        const StepShown& shown = procedure.steps[step];
        // Counted from 1, like the position texts of the walk, while `step` itself indexes from 0.
        out += "<li><p class=\"where\">Step " + std::to_string(step + 1);
        // `where` is empty when no file lights a line at this step; the entry then reads just
        // "Step 3", without a colon.
        out += shown.where.empty() ? "" : ": " + escapeHtml(shown.where);
        out += "</p>";
        if (!shown.caption.empty()) {
            out += "<p class=\"caption\">" + escapeHtml(shown.caption) + "</p>";
        }
        appendNotes(out, shown.notes);
        out += "</li>\n";
    }
    out += "</ol>\n";
}

// A pane holds either its note or its code, never both. Each way out closes the section it opened,
// so the panes that follow do not end up nested inside this one.
void appendPane(std::string& out, std::size_t procedure, std::size_t file, const PaneWalk& pane,
                const PageLines& lines, const std::string& fileName) {
    out += "<section class=\"pane\"><h3>" + escapeHtml(fileName) + "</h3>\n";
    if (!pane.note.empty()) {
        out += "<p class=\"note\">" + escapeHtml(pane.note) + "</p></section>\n";
        return;
    }
    // Made of the two indices, not of names, so it is unique in the page and needs no escaping:
    // the third procedure in the first file is "text-2-0".
    out += "<div class=\"code\" id=\"text-" + std::to_string(procedure) + "-" +
           std::to_string(file) + "\">\n";
    // The rows are already HTML with their text escaped; escaping them here would show their tags
    // as text.
    out += lines.textRows;
    out += "</div>\n";
    // Says how much the page's text leaves out: with 2350 shown lines and 2000 of them as rows,
    // 350 more. The test also keeps the unsigned subtraction from wrapping round.
    if (lines.count > lines.inText) {
        out += "<p class=\"note cut\">\u22ef " +
               sourcepane::withDigitGroups(lines.count - lines.inText) +
               " more lines in the stepped view, which needs JavaScript</p>\n";
    }
    out += "</section>\n";
}

} // namespace

// Mind the order of the indices: `lines` goes by file and then by procedure, while the walks go by
// procedure and then by file. Nothing is checked here, so `lines` and `files` need an entry for
// each pane of a walk, and each file's lines one for each procedure.
std::string readingText(const std::vector<ProcedureWalk>& procedures,
                        const std::vector<std::vector<PageLines>>& lines,
                        const std::vector<std::string>& files) {
    std::string out;
    // With no procedure to show, each file still appears under its name, with a note in place of
    // code; with no files either, the result is empty.
    if (procedures.empty()) {
        for (const std::string& file : files) {
            out += "<section class=\"pane\"><h3>" + escapeHtml(file) +
                   "</h3>\n<p class=\"note\">The file annotates no procedure.</p></section>\n";
        }
        return out;
    }
    for (std::size_t procedure = 0; procedure < procedures.size(); ++procedure) {
        const ProcedureWalk& walk = procedures[procedure];
        // Used twice, as the heading's id and as the section's aria-labelledby, so that the
        // heading names the section for screen readers; the two must stay equal.
        const std::string id = "procedure-" + std::to_string(procedure);
        out.append("<section class=\"procedure\" aria-labelledby=\"")
            .append(id)
            .append("\">\n<h2 id=\"")
            .append(id)
            .append("\">")
            .append(escapeHtml(walk.name))
            .append("</h2>\n");
        appendSteps(out, walk);
        out += "<div class=\"panes\">\n";
        for (std::size_t file = 0; file < walk.panes.size(); ++file) {
            // The file's index picks its walk, its lines and its name together, so all three must
            // list the files in the same order.
            appendPane(out, procedure, file, walk.panes[file], lines[file][procedure], files[file]);
        }
        out += "</div>\n</section>\n";
    }
    return out;
}

} // namespace pageexport
