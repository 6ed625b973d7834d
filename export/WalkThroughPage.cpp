// Building the exported page: the panes' models driven through every step, written out as data.
#include "WalkThroughPage.h"

#include "JsonWriter.h"
#include "PageLines.h"
#include "PagePalette.h"
#include "PageText.h"
#include "ProcedureWalk.h"
#include "ReadingText.h"

#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/annotations/NameSets.h"
#include "sourcepane/annotations/PaneModel.h"
#include "sourcepane/syntax/Highlighter.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

extern const char exportPageTemplate[];
extern const char exportPageStyle[];
extern const char exportPageScript[];
extern const char exportLiveScript[];

namespace pageexport {

namespace {

using sourcepane::PaneModel;

// One file's pane model and syntax colouring, made once and restarted for each procedure, as a
// pane colours the procedure it enters from the procedure's first line.
struct ColouredFile {
    PaneModel model;
    std::unique_ptr<sourcepane::SyntaxHighlighter> highlighter;
    std::function<bool()> abandoned; // see PageSettings::abandoned
};

// Gives the page up between two procedures once nobody wants it (see PageSettings::abandoned).
void giveUpIfAbandoned(const std::vector<ColouredFile>& files) {
    if (!files.empty() && files.front().abandoned && files.front().abandoned()) {
        throw PageAbandoned();
    }
}

// The rows of every procedure of `names` in one file, in the order of `names`: rows[file]
// [procedure]. Each file has a highlighter of its own, so the files are coloured at once, each on
// a thread of its own.
std::vector<std::vector<PageLines>> colouredRows(std::vector<ColouredFile>& files,
                                                 const std::vector<std::string>& names,
                                                 std::size_t linesInText) {
    std::vector<std::vector<PageLines>> rows(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    sourcepane::runInParts(static_cast<unsigned>(files.size()), [&files, &names, &rows, &failures,
                                                                 linesInText](unsigned index) {
        try {
            ColouredFile& file = files[index];
            for (const std::string& name : names) {
                file.model.clear();
                file.model.enter(name, sourcepane::ScrollMode::Centre);
                rows[index].push_back(
                    pageRowsOf(file.model, *file.highlighter, linesInText, file.abandoned));
            }
        } catch (...) {
            failures[index] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return rows;
}

// Where the data goes as it is written, and how the lines past the page's text are coloured.
struct DataOutput {
    const io::PieceWriter& write;
    ColouringHelpers helpers;
};

// The lines of `lines`' procedure past the page's text in `file`, which has it entered now if it
// had not before, as one JSON array.
void writeLinesPast(ColouredFile& file, const std::string& name, const PageLines& lines,
                    const DataOutput& output) {
    if (lines.count == lines.inText) {
        output.write("[]");
        return;
    }
    file.model.clear();
    file.model.enter(name, sourcepane::ScrollMode::Centre);
    writeLaterLines(file.model, *file.highlighter, lines, output.write, file.abandoned,
                    colouringFor(lines.count - lines.inText, output.helpers));
}

// One pane of a procedure: its lines past the page's text and, for each step, the lit ranges
// (begin and end, end excluded, one pair after another) and the heading.
void writePane(JsonWriter& json, const PaneWalk& pane, ColouredFile& file, const std::string& name,
               const PageLines& lines, const DataOutput& output) {
    json.open('{');
    json.key("note");
    json.string(pane.note);
    json.key("entered");
    json.string(pane.entered);
    json.key("count");
    json.number(lines.count);
    json.key("linesInText");
    json.number(lines.inText);
    json.key("lines");
    // The lines, which may be many, go straight to the output as they are coloured; the empty
    // value stands for them here, so the next key is written after a comma as after any value.
    json.raw("");
    json.passOn(output.write);
    writeLinesPast(file, name, lines, output);
    json.key("highlights");
    json.open('[');
    for (const std::vector<sourcepane::ShownLineRange>& lit : pane.lit) {
        json.open('[');
        for (const sourcepane::ShownLineRange& range : lit) {
            json.number(range.begin);
            json.number(range.end);
        }
        json.close(']');
    }
    json.close(']');
    json.key("headings");
    json.open('[');
    for (const std::string& heading : pane.headings) {
        json.string(heading);
    }
    json.close(']');
    json.close('}');
}

// Procedure `walk` named `name`, its rows in file f being rows[f][procedure]: its steps and its
// panes; each step's notes only when they are shown, so a page without them holds not even their
// key.
void writeProcedure(JsonWriter& json, const ProcedureWalk& walk, const std::string& name,
                    std::vector<ColouredFile>& files,
                    const std::vector<std::vector<PageLines>>& rows, std::size_t procedure,
                    PageNotes notes, const DataOutput& output) {
    json.open('{');
    json.key("name");
    json.string(walk.name);
    json.key("anchor");
    json.string(walk.anchor);
    json.key("steps");
    json.open('[');
    for (const StepShown& step : walk.steps) {
        json.open('{');
        json.key("region");
        json.number(step.region);
        json.key("position");
        json.string(step.position);
        json.key("caption");
        json.string(step.caption);
        json.key("where");
        json.string(step.where);
        if (notes == PageNotes::Shown) {
            json.key("notes");
            json.open('[');
            for (const StepNote& note : step.notes) {
                json.open('{');
                json.key("file");
                json.string(note.file);
                json.key("text");
                json.string(note.text);
                json.close('}');
            }
            json.close(']');
        }
        json.close('}');
    }
    json.close(']');
    json.key("panes");
    json.open('[');
    for (std::size_t file = 0; file < walk.panes.size(); ++file) {
        writePane(json, walk.panes[file], files[file], name, rows[file][procedure], output);
    }
    json.close(']');
    json.close('}');
}

std::string defaultTitleOf(const std::vector<ExportedFile>& files) {
    std::string title = "Walk-through of ";
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (index > 0) {
            title += ", ";
        }
        title += files[index].name;
    }
    return title;
}

// Whether the page's text is made, holding the first lines of each procedure, or the data alone,
// holding every line.
enum class PagePart { TextAndData, DataAlone };

// What the page shows of every procedure, worked out before any of it is written: the rows of
// the page's text and where the colouring stands after them (rows[file][procedure]), and the
// walk through its steps.
struct Procedures {
    std::vector<std::string> names;
    std::vector<std::vector<PageLines>> rows;
    std::vector<ProcedureWalk> walks;
};

Procedures proceduresOf(std::vector<ColouredFile>& files, PagePart part, PageNotes notes) {
    std::vector<const PaneModel*> models;
    std::vector<PaneModel*> steppedModels;
    for (ColouredFile& file : files) {
        models.push_back(&file.model);
        steppedModels.push_back(&file.model);
    }
    Procedures procedures;
    procedures.names = sourcepane::unionOfNames(models);
    procedures.rows =
        colouredRows(files, procedures.names, part == PagePart::TextAndData ? linesInPageText : 0);
    for (const std::string& name : procedures.names) {
        giveUpIfAbandoned(files);
        procedures.walks.push_back(walkProcedure(name, steppedModels, notes));
    }
    return procedures;
}

std::vector<std::string> fileNamesOf(const std::vector<ColouredFile>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const ColouredFile& file : files) {
        names.push_back(shownText(file.model.fileName()));
    }
    return names;
}

// The page's data block, to `output` as it is written.
void writeData(std::vector<ColouredFile>& files, const Procedures& procedures,
               const std::string& title, std::optional<std::uint64_t> liveRevision, PageNotes notes,
               const DataOutput& output) {
    JsonWriter json;
    json.open('{');
    if (liveRevision) {
        // Which data a live page holds: a place message of another revision is in other data.
        json.key("live");
        json.open('{');
        json.key("revision");
        json.number(static_cast<std::size_t>(*liveRevision));
        json.close('}');
    }
    json.key("title");
    json.string(title);
    json.key("kinds");
    json.open('[');
    for (std::size_t index = 0; index < sourcepane::syntaxElementCount; ++index) {
        json.string(syntaxClassOf(index));
    }
    json.close(']');
    json.key("files");
    json.open('[');
    for (const std::string& name : fileNamesOf(files)) {
        json.string(name);
    }
    json.close(']');
    json.key("procedures");
    json.open('[');
    for (std::size_t procedure = 0; procedure < procedures.names.size(); ++procedure) {
        giveUpIfAbandoned(files);
        writeProcedure(json, procedures.walks[procedure], procedures.names[procedure], files,
                       procedures.rows, procedure, notes, output);
        json.passOn(output.write);
    }
    json.close(']');
    json.close('}');
    json.passOn(output.write);
}

// The palettes as custom properties, dark when the reader prefers it but light on paper, and the
// syntax styles' weights and slants, which both palettes share.
std::string pageStyle() {
    const std::string light = cssPropertiesOf(lightPagePalette());
    std::string style = ":root{" + light + "}\n@media (prefers-color-scheme: dark){:root{" +
                        cssPropertiesOf(darkPagePalette()) + "}}\n@media print{:root{" + light +
                        "}}\n";
    const sourcepane::SyntaxStyles& styles = lightPagePalette().colours.syntax;
    for (std::size_t index = 0; index < sourcepane::syntaxElementCount; ++index) {
        const std::string name(
            sourcepane::syntaxElementName(static_cast<sourcepane::SyntaxElement>(index)));
        style += ".code ." + syntaxClassOf(index) + "{color:var(--" + name + ")";
        style += styles[index].bold ? ";font-weight:bold" : "";
        style += styles[index].italic ? ";font-style:italic" : "";
        style += "}\n";
    }
    return style + exportPageStyle;
}

// A source for the policy that allows exactly this text: its SHA-256 in base64.
std::string hashSource(std::string_view text) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                 QCryptographicHash::Sha256);
    return "'sha256-" + digest.toBase64().toStdString() + "'";
}

// Nothing but the page's own style and script: no other script, style, image, font, frame or
// connection, no <base>, no form to send. A live page may connect to its own origin, the server
// it came from, for its channel: 'self' covers ws: for an http: page, and wss: for https:.
std::string contentSecurityPolicy(std::string_view style, std::string_view script, bool isLive) {
    return "default-src 'none'; script-src " + hashSource(script) + "; style-src " +
           hashSource(style) + (isLive ? "; connect-src 'self'" : "") +
           "; base-uri 'none'; form-action 'none'";
}

// Writes the template with each "{{name}}" filled in by `fill`, in one pass, so nothing filled in
// is read again.
void writeTemplate(std::string_view text, const io::PieceWriter& write,
                   const std::function<void(std::string_view name)>& fill) {
    for (;;) {
        const std::size_t open = text.find("{{");
        if (open == std::string_view::npos) {
            write(text);
            return;
        }
        write(text.substr(0, open));
        const std::size_t close = text.find("}}", open);
        fill(text.substr(open + 2, close - open - 2));
        text.remove_prefix(close + 2);
    }
}

// The page's title: the one given, or "Walk-through of" and the files' names; printable.
std::string titleOf(const std::vector<ExportedFile>& files, const PageSettings& settings) {
    return shownText(settings.title.empty() ? defaultTitleOf(files) : settings.title);
}

// Each file's pane model and highlighter.
std::vector<ColouredFile> colouredFiles(std::vector<ExportedFile> files,
                                        const PageSettings& settings) {
    std::vector<ColouredFile> coloured;
    coloured.reserve(files.size());
    for (ExportedFile& file : files) {
        auto highlighter =
            sourcepane::SyntaxHighlighter::forFileName(file.name, settings.syntaxDataDirectory);
        coloured.push_back({PaneModel(std::move(file.source), std::move(file.name), file.tabWidth),
                            std::move(highlighter), settings.abandoned});
    }
    return coloured;
}

// The page to `write`, and its policy; its data block's pieces also to `data` when given.
std::string writePage(std::vector<ExportedFile> files, const PageSettings& settings,
                      const io::PieceWriter& write, std::string* data) {
    const std::string title = titleOf(files, settings);
    std::vector<ColouredFile> coloured = colouredFiles(std::move(files), settings);
    const std::string style = pageStyle();
    const bool isLive = settings.liveRevision.has_value();
    // The live script follows the page's own in the same element, under the same hash.
    const std::string script =
        std::string(exportPageScript) + (isLive ? std::string("\n") + exportLiveScript : "");
    std::string policy = contentSecurityPolicy(style, script, isLive);
    const Procedures procedures = proceduresOf(coloured, PagePart::TextAndData, settings.notes);
    const std::string generator = escapeHtml(shownText(settings.generator));
    const std::string escapedTitle = escapeHtml(title);
    const io::PieceWriter writeDataPiece = [&write, data](std::string_view piece) {
        write(piece);
        if (data != nullptr) {
            data->append(piece);
        }
    };
    writeTemplate(exportPageTemplate, write, [&](std::string_view name) {
        if (name == "policy") {
            write(policy);
        } else if (name == "generator") {
            write(generator);
        } else if (name == "title") {
            write(escapedTitle);
        } else if (name == "style") {
            write(style);
        } else if (name == "script") {
            write(script);
        } else if (name == "reading") {
            write(readingText(procedures.walks, procedures.rows, fileNamesOf(coloured)));
        } else if (name == "data") {
            writeData(coloured, procedures, title, settings.liveRevision, settings.notes,
                      {writeDataPiece, settings.helpers});
        }
    });
    return policy;
}

} // namespace

std::string walkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings) {
    std::string page;
    writePage(
        std::move(files), settings, [&page](std::string_view piece) { page.append(piece); },
        nullptr);
    return page;
}

void writeWalkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings,
                          const io::PieceWriter& write) {
    writePage(std::move(files), settings, write, nullptr);
}

BuiltPage builtWalkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings) {
    BuiltPage built;
    built.policy = writePage(
        std::move(files), settings, [&built](std::string_view piece) { built.html.append(piece); },
        &built.data);
    return built;
}

std::string walkThroughData(std::vector<ExportedFile> files, const PageSettings& settings) {
    const std::string title = titleOf(files, settings);
    std::vector<ColouredFile> coloured = colouredFiles(std::move(files), settings);
    const Procedures procedures = proceduresOf(coloured, PagePart::DataAlone, settings.notes);
    std::string data;
    writeData(coloured, procedures, title, settings.liveRevision, settings.notes,
              {[&data](std::string_view piece) { data.append(piece); }, settings.helpers});
    return data;
}

} // namespace pageexport
