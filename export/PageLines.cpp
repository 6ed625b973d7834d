// The page's rows of code, and the data of the lines past them.
#include "PageLines.h"

#include "JsonWriter.h"
#include "PageText.h"
#include "WalkThroughPage.h"

#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/syntax/LineDecoding.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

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

// The colours of lines met before, for one highlighter: a line read from the top that leaves
// the highlighter at the top again is coloured alike wherever it stands, so it is matched once.
// Long procedures repeat lines ("}", "break;", a generated table's rows), and matching is nearly
// all an export's work.
class RepeatedLines {
public:
    sourcepane::LineSyntax colours(const QString& text,
                                   sourcepane::SyntaxHighlighter& highlighter) {
        if (text.size() > longestKept || !highlighter.isAtStart()) {
            return highlighter.highlightLine(text);
        }
        if (const auto found = seen_.constFind(text); found != seen_.cend()) {
            return *found;
        }
        sourcepane::LineSyntax spans = highlighter.highlightLine(text);
        if (highlighter.isAtStart() && seen_.size() < mostKept) {
            seen_.insert(text, spans);
        }
        return spans;
    }

private:
    static constexpr qsizetype longestKept = 240;
    static constexpr qsizetype mostKept = 1 << 16;
    QHash<QString, sourcepane::LineSyntax> seen_;
};

// A page of a million lines stops within a line's colouring once nobody wants it.
void stopWhenAbandoned(const std::function<bool()>& abandoned) {
    if (abandoned && abandoned()) {
        throw PageAbandoned();
    }
}

// One shown line's colours, read by `highlighter` where it stands. A row standing for lines left
// out is no code: it is shown plain, and the colouring goes on from the line before it, as in
// the pane.
sourcepane::LineSyntax coloursOf(const QString& text, std::uint32_t linesLeftOut,
                                 sourcepane::SyntaxHighlighter& highlighter,
                                 RepeatedLines& repeated) {
    return linesLeftOut > 0 ? sourcepane::LineSyntax{} : repeated.colours(text, highlighter);
}

// The data of shown line `index` (as writeLine writes it), coloured by `highlighter` where it
// stands.
std::string lineData(const sourcepane::PaneModel& model, std::size_t index,
                     sourcepane::SyntaxHighlighter& highlighter, RepeatedLines& repeated) {
    const sourcepane::ProcedureLines& lines = model.lines();
    const QString text = sourcepane::shownText(lines, index, model.tabWidth());
    const std::uint32_t leftOut = lines.linesLeftOutAt(index);
    JsonWriter json;
    writeLine(json, lines.lineNumber(index), text, coloursOf(text, leftOut, highlighter, repeated),
              leftOut);
    return json.take();
}

// The data of some lines in a row, one after another with commas between, and for each line where
// its data ends and whether the highlighter stood at the top after it.
struct ColouredRun {
    std::string data;
    std::vector<std::size_t> ends;
    std::vector<bool> atStartAfter;
    sourcepane::SyntaxState stateAfter; // where the highlighter stood after the last line
};

void appendLineData(ColouredRun& run, const std::string& line, bool atStart) {
    if (!run.data.empty()) {
        run.data += ',';
    }
    run.data += line;
    run.ends.push_back(run.data.size());
    run.atStartAfter.push_back(atStart);
}

// Lines [begin, end) coloured from the top, as if nothing came before them.
ColouredRun colouredFromTheTop(const sourcepane::PaneModel& model, std::size_t begin,
                               std::size_t end, sourcepane::SyntaxHighlighter& highlighter,
                               RepeatedLines& repeated, const std::function<bool()>& abandoned) {
    ColouredRun run;
    run.ends.reserve(end - begin);
    run.atStartAfter.reserve(end - begin);
    highlighter.restart();
    for (std::size_t index = begin; index < end; ++index) {
        stopWhenAbandoned(abandoned);
        appendLineData(run, lineData(model, index, highlighter, repeated), highlighter.isAtStart());
    }
    run.stateAfter = highlighter.state();
    return run;
}

// A procedure this long in a file has its lines past the page's text coloured on several
// threads, a part of partLines lines at a time, on at most colouringThreads: the regular
// expression library hands every match a block from one cache that all threads share, and past
// four threads they spend more time taking turns at it than matching (8 threads colour no faster
// than 4 and take twice the processor time).
constexpr std::size_t linesColouredInParts = 20000;
constexpr std::size_t partLines = 4096;
constexpr unsigned colouringThreads = 4;

// The data of lines [begin, end) as one comma-separated run, coloured as one highlighter going
// down them from where `highlighter` stands would colour them, and `highlighter` left where that
// one would stand after them. The parts are coloured side by side, each from the top, by
// highlighters of the same language; then, in order, a part that begins where the colouring does
// not stand at the top is coloured again from where it does stand, down to a line after which both
// stand at the top (a comment closed, say): from there on the part's own colours are the right
// ones. So the parts begin, in effect, at lines where the highlighter is back at its start.
std::string colouredInParts(const sourcepane::PaneModel& model, std::size_t begin, std::size_t end,
                            sourcepane::SyntaxHighlighter& highlighter, RepeatedLines& repeated,
                            const std::function<bool()>& abandoned) {
    const std::size_t partCount = (end - begin + partLines - 1) / partLines;
    std::vector<ColouredRun> parts(partCount);
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(std::min(sourcepane::helperThreads(), colouringThreads), partCount));
    std::vector<std::unique_ptr<sourcepane::SyntaxHighlighter>> highlighters(threads);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(threads);
    sourcepane::runInParts(threads, [&](unsigned thread) {
        try {
            highlighters[thread] = highlighter.another();
            RepeatedLines seen;
            for (std::size_t part = next++; part < partCount; part = next++) {
                const std::size_t from = begin + part * partLines;
                parts[part] = colouredFromTheTop(model, from, std::min(end, from + partLines),
                                                 *highlighters[thread], seen, abandoned);
            }
        } catch (...) {
            failures[thread] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    std::size_t size = 0;
    for (const ColouredRun& part : parts) {
        size += part.data.size() + 1;
    }
    std::string data;
    data.reserve(size);
    for (std::size_t part = 0; part < partCount; ++part) {
        ColouredRun& run = parts[part];
        const std::size_t from = begin + part * partLines;
        const std::size_t count = run.ends.size();
        // Coloured again from where the colouring stands, up to the line after which both stand
        // at the top.
        std::size_t redone = 0;
        std::string again;
        // The part was coloured from the top: where the colouring stands at the top too, it is
        // right from its first line.
        bool agrees = highlighter.isAtStart();
        while (!agrees && redone < count) {
            stopWhenAbandoned(abandoned);
            if (!again.empty()) {
                again += ',';
            }
            again += lineData(model, from + redone, highlighter, repeated);
            agrees = highlighter.isAtStart() && run.atStartAfter[redone];
            ++redone;
        }
        if (!data.empty()) {
            data += ',';
        }
        data += again;
        if (redone < count) {
            if (redone > 0) {
                data += ',';
            }
            data.append(run.data, redone > 0 ? run.ends[redone - 1] + 1 : 0);
            // From here on the part's own colours stand, and the colouring stands where the
            // part's highlighter stood after its last line.
            highlighter.setState(run.stateAfter);
        }
        run = {};
    }
    return data;
}

} // namespace

std::string syntaxClassOf(std::size_t index) {
    return "syntax-" + std::string(sourcepane::syntaxElementName(
                           static_cast<sourcepane::SyntaxElement>(index)));
}

PageLines pageLinesOf(const sourcepane::PaneModel& model,
                      sourcepane::SyntaxHighlighter& highlighter, std::size_t linesInText,
                      const std::function<bool()>& abandoned, Colouring colouring) {
    const sourcepane::ProcedureLines& lines = model.lines();
    PageLines page{.count = lines.size(),
                   .inText = std::min(lines.size(), linesInText),
                   .textRows = {},
                   .laterLines = {}};
    highlighter.restart();
    RepeatedLines repeated;
    for (std::size_t index = 0; index < page.inText; ++index) {
        stopWhenAbandoned(abandoned);
        const QString text = sourcepane::shownText(lines, index, model.tabWidth());
        const std::uint32_t leftOut = lines.linesLeftOutAt(index);
        const sourcepane::LineSyntax spans = coloursOf(text, leftOut, highlighter, repeated);
        if (leftOut > 0) {
            appendLeftOutRow(page.textRows, leftOut);
        } else {
            appendRow(page.textRows, lines.lineNumber(index), text, spans);
        }
    }
    std::string later = "[";
    const bool inParts =
        colouring == Colouring::InParts ||
        (colouring == Colouring::Automatic && lines.size() - page.inText >= linesColouredInParts &&
         sourcepane::helperThreads() > 1);
    if (inParts && lines.size() > page.inText) {
        later +=
            colouredInParts(model, page.inText, lines.size(), highlighter, repeated, abandoned);
    } else {
        for (std::size_t index = page.inText; index < lines.size(); ++index) {
            stopWhenAbandoned(abandoned);
            if (index > page.inText) {
                later += ',';
            }
            later += lineData(model, index, highlighter, repeated);
        }
    }
    later += ']';
    page.laterLines = std::move(later);
    return page;
}

} // namespace pageexport
