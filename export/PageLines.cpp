// The page's rows of code, and the data of the lines past them.
#include "PageLines.h"

#include "JsonWriter.h"
#include "PageText.h"
#include "WalkThroughPage.h"

#include "sourcepane/syntax/LineDecoding.h"

#include <QString>

#include <algorithm>

namespace pageexport {

namespace {

// Part of a decoded line, as UTF-8 escaped for HTML text.
std::string htmlOfPart(const QString& text, int start, int length) {
    return escapeHtml(text.mid(start, length).toStdString());
}

void appendRow(std::string& out, std::uint32_t number, const QString& text,
               const sourcepane::LineSyntax& spans) {
    out += "<div class=\"line\"><span class=\"line-number\">";
    out += std::to_string(number);
    out += "</span><span class=\"text\">";
    int at = 0;
    for (const sourcepane::SyntaxSpan& span : spans) {
        out += htmlOfPart(text, at, span.start - at);
        out += "<span class=\"" + syntaxClassOf(static_cast<std::size_t>(span.element)) + "\">";
        out += htmlOfPart(text, span.start, span.length);
        out += "</span>";
        at = span.start + span.length;
    }
    out += htmlOfPart(text, at, static_cast<int>(text.size()) - at);
    out += "</span></div>\n";
}

// The one row standing for `count` lines left out: "⋯ 20 lines" for the eye, "20 lines left out"
// for a screen reader, and no number, since it stands for several.
void appendLeftOutRow(std::string& out, std::uint32_t count) {
    out += "<div class=\"line gap\"><span class=\"visually-hidden\">";
    out += escapeHtml(sourcepane::leftOutDescription(count));
    out += "</span><span class=\"line-number\"></span><span class=\"text\" aria-hidden=\"true\">";
    out += escapeHtml(sourcepane::leftOutText(count));
    out += "</span></div>\n";
}

// [number, text, [start, length, kind, ...]], and for a row standing for lines left out its
// description for screen readers after the (empty) spans.
void writeLine(JsonWriter& json, std::uint32_t number, const QString& text,
               const sourcepane::LineSyntax& spans, std::uint32_t linesLeftOut) {
    json.open('[');
    json.number(number);
    json.string(text.toStdString());
    json.open('[');
    for (const sourcepane::SyntaxSpan& span : spans) {
        json.number(static_cast<std::size_t>(span.start));
        json.number(static_cast<std::size_t>(span.length));
        json.number(static_cast<std::size_t>(span.element));
    }
    json.close(']');
    if (linesLeftOut > 0) {
        json.string(sourcepane::leftOutDescription(linesLeftOut));
    }
    json.close(']');
}

} // namespace

std::string syntaxClassOf(std::size_t index) {
    return "syntax-" + std::string(sourcepane::syntaxElementName(
                           static_cast<sourcepane::SyntaxElement>(index)));
}

PageLines pageLinesOf(const sourcepane::PaneModel& model,
                      sourcepane::SyntaxHighlighter& highlighter, std::size_t linesInText,
                      const std::function<bool()>& abandoned) {
    const sourcepane::ProcedureLines& lines = model.lines();
    PageLines page{.count = lines.size(),
                   .inText = std::min(lines.size(), linesInText),
                   .textRows = {},
                   .laterLines = {}};
    JsonWriter later;
    later.open('[');
    highlighter.restart();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // A page of a million lines stops within a line's colouring once nobody wants it.
        if (abandoned && abandoned()) {
            throw PageAbandoned();
        }
        const QString text = sourcepane::shownText(lines, index, model.tabWidth());
        const std::uint32_t leftOut = lines.linesLeftOutAt(index);
        // A row standing for lines left out is no code: it is shown plain, and the colouring goes
        // on from the line before it, as in the pane.
        const sourcepane::LineSyntax spans =
            leftOut > 0 ? sourcepane::LineSyntax{} : highlighter.highlightLine(text);
        const std::uint32_t number = lines.lineNumber(index);
        if (index >= page.inText) {
            writeLine(later, number, text, spans, leftOut);
        } else if (leftOut > 0) {
            appendLeftOutRow(page.textRows, leftOut);
        } else {
            appendRow(page.textRows, number, text, spans);
        }
    }
    later.close(']');
    page.laterLines = later.take();
    return page;
}

} // namespace pageexport
