// Building the exported page: the panes' models driven through every step, written out as data.
#include "WalkThroughPage.h"

#include "PagePalette.h"
#include "PageText.h"

#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/annotations/NameSets.h"
#include "sourcepane/annotations/PaneModel.h"
#include "sourcepane/annotations/StepPosition.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/LineDecoding.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

extern const char exportPageTemplate[];
extern const char exportPageStyle[];
extern const char exportPageScript[];

namespace pageexport {

namespace {

using sourcepane::PaneModel;
using sourcepane::RegionNumber;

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

// The class of a run coloured as element `index`: "syntax-keyword", ...
std::string syntaxClassOf(std::size_t index) {
    return "syntax-" + std::string(sourcepane::syntaxElementName(
                           static_cast<sourcepane::SyntaxElement>(index)));
}

class JsonWriter {
public:
    void string(std::string_view text) {
        separate();
        appendJsonString(out_, text);
    }
    void number(std::size_t value) {
        separate();
        out_ += std::to_string(value);
    }
    void key(std::string_view name) {
        separate();
        appendJsonString(out_, name);
        out_ += ':';
        pendingValue_ = true;
    }
    // Text that is JSON already, as one value.
    void raw(std::string_view json) {
        separate();
        out_ += json;
    }
    void open(char bracket) {
        separate();
        out_ += bracket;
        first_ = true;
    }
    void close(char bracket) {
        out_ += bracket;
        first_ = false;
    }
    std::string take() { return std::move(out_); }

private:
    void separate() {
        if (pendingValue_) {
            pendingValue_ = false;
            first_ = false;
            return;
        }
        if (!first_) {
            out_ += ',';
        }
        first_ = false;
    }

    std::string out_;
    bool first_ = true;
    bool pendingValue_ = false;
};

// One file's syntax colouring, made once and restarted for each procedure, as a pane colours
// the procedure it enters from the procedure's first line.
struct ColouredFile {
    PaneModel model;
    std::unique_ptr<sourcepane::SyntaxHighlighter> highlighter;
};

// The shown lines of the procedure `model` has entered: [number, text, [start, length, kind,
// ...]] each, the text decoded as the file's pane decodes it (tabs at its tab stops) and the spans
// in its UTF-16 units.
std::string linesOf(ColouredFile& file) {
    JsonWriter json;
    file.highlighter->restart();
    json.open('[');
    for (const sourcepane::ShownLine& line : file.model.shownLines()) {
        const QString text = sourcepane::decodeShownLine(line.text, file.model.tabWidth());
        json.open('[');
        json.number(line.lineNumber);
        json.string(text.toStdString());
        json.open('[');
        // A line standing for lines left out is no code: it is shown plain, and the colouring
        // goes on from the line before it, as in the pane.
        if (line.linesLeftOut == 0) {
            for (const sourcepane::SyntaxSpan& span : file.highlighter->highlightLine(text)) {
                json.number(static_cast<std::size_t>(span.start));
                json.number(static_cast<std::size_t>(span.length));
                json.number(static_cast<std::size_t>(span.element));
            }
        }
        json.close(']');
        if (line.linesLeftOut > 0) {
            json.string(sourcepane::leftOutDescription(line.linesLeftOut));
        }
        json.close(']');
    }
    json.close(']');
    return json.take();
}

// The lines of every procedure of `names` in one file, in the order of `names`. Colouring is
// most of an export's work, and each file has a highlighter of its own, so the files are
// coloured at once, each on a thread of its own.
std::vector<std::vector<std::string>> colouredLines(std::vector<ColouredFile>& files,
                                                    const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> lines(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    sourcepane::runInParts(static_cast<unsigned>(files.size()),
                           [&files, &names, &lines, &failures](unsigned index) {
                               try {
                                   ColouredFile& file = files[index];
                                   for (const std::string& name : names) {
                                       file.model.clear();
                                       file.model.enter(name, centre);
                                       lines[index].push_back(linesOf(file));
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

// Where the walk stands at the `step`th of `regions`, counted from 0.
sourcepane::StepPosition positionOf(std::size_t step, const std::vector<RegionNumber>& regions) {
    return {step + 1, regions.size()};
}

// One pane of a procedure: its lines (`lines`, from colouredLines), and for each step the lines
// lit and the heading.
void writePane(JsonWriter& json, ColouredFile& file, const std::string& name,
               const std::vector<RegionNumber>& regions, const std::string& lines) {
    PaneModel& model = file.model;
    model.clear();
    model.enter(name, centre);
    json.open('{');
    json.key("note");
    json.string(validUtf8(model.noteText()));
    json.key("entered");
    json.string(paneHeading(model));
    json.key("lines");
    json.raw(lines);
    std::vector<std::vector<std::size_t>> highlights;
    std::vector<std::string> headings;
    for (std::size_t step = 0; step < regions.size(); ++step) {
        model.at(regions[step], centre);
        model.setStepPosition(positionOf(step, regions));
        highlights.push_back(model.highlightedLines());
        headings.push_back(paneHeading(model));
    }
    json.key("highlights");
    json.open('[');
    for (const auto& lines : highlights) {
        json.open('[');
        for (const std::size_t index : lines) {
            json.number(index);
        }
        json.close(']');
    }
    json.close(']');
    json.key("headings");
    json.open('[');
    for (const std::string& heading : headings) {
        json.string(heading);
    }
    json.close(']');
    json.close('}');
}

// Procedure `name`, the `procedure`th of the union: its steps and its panes.
void writeProcedure(JsonWriter& json, std::vector<ColouredFile>& files, const std::string& name,
                    std::size_t procedure, const std::vector<const PaneModel*>& models,
                    const std::vector<std::vector<std::string>>& lines) {
    const std::vector<RegionNumber> regions = sourcepane::unionOfRegions(name, models);
    const std::string shownName = shownText(name);
    // The files in command-line order, as the program gives them their captions.
    std::vector<sourcepane::NamedSource> sources;
    sources.reserve(models.size());
    for (const PaneModel* model : models) {
        sources.push_back({model->fileName(), &model->source()});
    }
    json.open('{');
    json.key("name");
    json.string(shownName);
    json.key("anchor");
    json.string(percentEncoded(name));
    json.key("steps");
    json.open('[');
    for (std::size_t step = 0; step < regions.size(); ++step) {
        json.open('{');
        json.key("region");
        json.number(regions[step]);
        json.key("position");
        json.string(sourcepane::describeStep(positionOf(step, regions)));
        json.key("caption");
        json.string(validUtf8(sourcepane::captionOf(sources, name, regions[step])));
        json.close('}');
    }
    json.close(']');
    json.key("panes");
    json.open('[');
    for (std::size_t file = 0; file < files.size(); ++file) {
        writePane(json, files[file], name, regions, lines[file][procedure]);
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

std::string pageData(std::vector<ColouredFile>& files, const std::string& title) {
    std::vector<const PaneModel*> models;
    models.reserve(files.size());
    for (const ColouredFile& file : files) {
        models.push_back(&file.model);
    }
    JsonWriter json;
    json.open('{');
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
    for (const ColouredFile& file : files) {
        json.string(shownText(file.model.fileName()));
    }
    json.close(']');
    const std::vector<std::string> names = sourcepane::unionOfNames(models);
    const std::vector<std::vector<std::string>> lines = colouredLines(files, names);
    json.key("procedures");
    json.open('[');
    for (std::size_t procedure = 0; procedure < names.size(); ++procedure) {
        writeProcedure(json, files, names[procedure], procedure, models, lines);
    }
    json.close(']');
    json.close('}');
    return json.take();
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
// connection, no <base>, no form to send.
std::string contentSecurityPolicy(std::string_view style, std::string_view script) {
    return "default-src 'none'; script-src " + hashSource(script) + "; style-src " +
           hashSource(style) + "; base-uri 'none'; form-action 'none'";
}

// Fills each "{{name}}" of the template, in one pass, so nothing filled in is read again.
std::string fillTemplate(std::string_view text,
                         const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string page;
    page.reserve(text.size());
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

} // namespace

std::string walkThroughPage(std::vector<ExportedFile> files, const PageSettings& settings) {
    const std::string title =
        shownText(settings.title.empty() ? defaultTitleOf(files) : settings.title);
    std::vector<ColouredFile> coloured;
    coloured.reserve(files.size());
    for (ExportedFile& file : files) {
        auto highlighter =
            sourcepane::SyntaxHighlighter::forFileName(file.name, settings.syntaxDataDirectory);
        coloured.push_back({PaneModel(std::move(file.source), std::move(file.name), file.tabWidth),
                            std::move(highlighter)});
    }
    const std::string style = pageStyle();
    const std::string_view script = exportPageScript;
    return fillTemplate(exportPageTemplate,
                        {{"policy", contentSecurityPolicy(style, script)},
                         {"generator", escapeHtml(shownText(settings.generator))},
                         {"title", escapeHtml(title)},
                         {"style", style},
                         {"data", pageData(coloured, title)},
                         {"script", std::string(script)}});
}

} // namespace pageexport
