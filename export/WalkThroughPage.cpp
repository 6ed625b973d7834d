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

// The lines of every procedure of `names` in one file, in the order of `names`: lines[file]
// [procedure]. Colouring is most of an export's work, and each file has a highlighter of its
// own, so the files are coloured at once, each on a thread of its own.
std::vector<std::vector<PageLines>> colouredLines(std::vector<ColouredFile>& files,
                                                  const std::vector<std::string>& names,
                                                  std::size_t linesInText) {
    std::vector<std::vector<PageLines>> lines(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    sourcepane::runInParts(static_cast<unsigned>(files.size()), [&files, &names, &lines, &failures,
                                                                 linesInText](unsigned index) {
        try {
            ColouredFile& file = files[index];
            for (const std::string& name : names) {
                file.model.clear();
                file.model.enter(name, sourcepane::ScrollMode::Centre);
                lines[index].push_back(
                    pageLinesOf(file.model, *file.highlighter, linesInText, file.abandoned));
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
    return lines;
}

// One pane of a procedure: its lines past the page's text and, for each step, the lit ranges
// (begin and end, end excluded, one pair after another) and the heading.
void writePane(JsonWriter& json, const PaneWalk& pane, const PageLines& lines) {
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
    json.raw(lines.laterLines);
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

// Procedure `walk`, its lines in each file being `lines[file]`: its steps and its panes; each
// step's notes only when they are shown, so a page without them holds not even their key.
void writeProcedure(JsonWriter& json, const ProcedureWalk& walk,
                    const std::vector<const PageLines*>& lines, PageNotes notes) {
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
        writePane(json, walk.panes[file], *lines[file]);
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

// What the page shows: its data block and its text.
struct PageContents {
    std::string data;
    std::string reading;
};

// Whether the page's text is made, holding the first lines of each procedure, or the data alone,
// holding every line.
enum class PagePart { TextAndData, DataAlone };

PageContents pageContents(std::vector<ColouredFile>& files, const std::string& title, PagePart part,
                          std::optional<std::uint64_t> liveRevision, PageNotes notes) {
    std::vector<const PaneModel*> models;
    std::vector<PaneModel*> steppedModels;
    std::vector<std::string> fileNames;
    for (ColouredFile& file : files) {
        models.push_back(&file.model);
        steppedModels.push_back(&file.model);
        fileNames.push_back(shownText(file.model.fileName()));
    }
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
    for (const std::string& name : fileNames) {
        json.string(name);
    }
    json.close(']');
    const std::vector<std::string> names = sourcepane::unionOfNames(models);
    std::vector<std::vector<PageLines>> lines =
        colouredLines(files, names, part == PagePart::TextAndData ? linesInPageText : 0);
    std::vector<ProcedureWalk> walks;
    json.key("procedures");
    json.open('[');
    for (std::size_t procedure = 0; procedure < names.size(); ++procedure) {
        giveUpIfAbandoned(files);
        walks.push_back(walkProcedure(names[procedure], steppedModels, notes));
        std::vector<const PageLines*> procedureLines;
        procedureLines.reserve(lines.size());
        for (const std::vector<PageLines>& fileLines : lines) {
            procedureLines.push_back(&fileLines[procedure]);
        }
        writeProcedure(json, walks.back(), procedureLines, notes);
        // The data holds them now; the page's text needs only the rows.
        for (std::vector<PageLines>& fileLines : lines) {
            std::string().swap(fileLines[procedure].laterLines);
        }
    }
    json.close(']');
    json.close('}');
    std::string reading =
        part == PagePart::TextAndData ? readingText(walks, lines, fileNames) : std::string();
    return {json.take(), std::move(reading)};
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

// Fills each "{{name}}" of the template, in one pass, so nothing filled in is read again.
std::string fillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string_view>>& values) {
    std::string page;
    std::size_t size = text.size();
    for (const auto& [key, value] : values) {
        size += value.size();
    }
    page.reserve(size);
    for (;;) {
        const std::size_t open = text.find("{{");
        if (open == std::string_view::npos) {
            page.append(text);
            return page;
        }
        page.append(text.substr(0, open));
        const std::size_t close = text.find("}}", open);
        const std::string_view name = text.substr(open + 2, close - open - 2);
        for (const auto& [key, value] : values) {
            if (key == name) {
                page.append(value);
            }
        }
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

} // namespace

std::string walkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings) {
    return builtWalkThroughPage(std::move(files), settings).html;
}

BuiltPage builtWalkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings) {
    const std::string title = titleOf(files, settings);
    std::vector<ColouredFile> coloured = colouredFiles(std::move(files), settings);
    const std::string style = pageStyle();
    const bool isLive = settings.liveRevision.has_value();
    // The live script follows the page's own in the same element, under the same hash.
    const std::string script =
        std::string(exportPageScript) + (isLive ? std::string("\n") + exportLiveScript : "");
    PageContents contents =
        pageContents(coloured, title, PagePart::TextAndData, settings.liveRevision, settings.notes);
    BuiltPage built;
    built.policy = contentSecurityPolicy(style, script, isLive);
    built.html =
        fillTemplate(exportPageTemplate, {{"policy", built.policy},
                                          {"generator", escapeHtml(shownText(settings.generator))},
                                          {"title", escapeHtml(title)},
                                          {"style", style},
                                          {"reading", std::move(contents.reading)},
                                          {"data", contents.data},
                                          {"script", script}});
    built.data = std::move(contents.data);
    return built;
}

std::string walkThroughData(std::vector<ExportedFile> files, const PageSettings& settings) {
    const std::string title = titleOf(files, settings);
    std::vector<ColouredFile> coloured = colouredFiles(std::move(files), settings);
    return pageContents(coloured, title, PagePart::DataAlone, settings.liveRevision, settings.notes)
        .data;
}

} // namespace pageexport
