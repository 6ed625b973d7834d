// The page's rows of code, and the data of the lines past them.
#include "PageLines.h"

#include "JsonWriter.h"
#include "PageText.h"
#include "WalkThroughPage.h"
#include "WorkerProcesses.h"

#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/syntax/LineDecoding.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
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
    // Enough for the lines code repeats ("}", "break;"), and a few megabytes at most, in each
    // thread or worker process.
    static constexpr qsizetype mostKept = 1 << 12;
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
    // Where the highlighter stood after the last line; none when it was in another process.
    std::optional<sourcepane::SyntaxState> stateAfter;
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
        // Coloured first, then asked where it stands: both in one call's arguments may be read in
        // either order.
        const std::string line = lineData(model, index, highlighter, repeated);
        appendLineData(run, line, highlighter.isAtStart());
    }
    run.stateAfter = highlighter.state();
    return run;
}

// A run as bytes, for a worker process to hand back: its line count, each line's end, each
// line's flag, then the data.
std::string bytesOf(const ColouredRun& run) {
    const std::uint64_t count = run.ends.size();
    std::string bytes(sizeof count + count * (sizeof(std::uint64_t) + 1), '\0');
    char* at = bytes.data();
    std::memcpy(at, &count, sizeof count);
    at += sizeof count;
    for (const std::size_t end : run.ends) {
        const std::uint64_t value = end;
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    for (const bool atStart : run.atStartAfter) {
        *at++ = atStart ? '\1' : '\0';
    }
    bytes += run.data;
    return bytes;
}

ColouredRun runOf(const std::string& bytes) {
    ColouredRun run;
    std::uint64_t count = 0;
    std::memcpy(&count, bytes.data(), sizeof count);
    const char* at = bytes.data() + sizeof count;
    run.ends.resize(static_cast<std::size_t>(count));
    for (std::size_t& end : run.ends) {
        std::uint64_t value = 0;
        std::memcpy(&value, at, sizeof value);
        end = static_cast<std::size_t>(value);
        at += sizeof value;
    }
    run.atStartAfter.resize(static_cast<std::size_t>(count));
    for (std::size_t line = 0; line < count; ++line) {
        run.atStartAfter[line] = *at++ != '\0';
    }
    run.data.assign(at, bytes.data() + bytes.size());
    return run;
}

// A procedure this long in a file has its lines past the page's text coloured in parts of
// partLines lines: two parts are worth colouring side by side, as the page is written in order and
// the files' procedures are coloured one after another. On threads, at most colouringThreads of
// them: the regular expression library hands every search a block from one cache that all
// threads share, and past four threads they spend more time taking turns at it than matching.
// Worker processes share no such cache.
constexpr std::size_t partLines = 4096;
constexpr std::size_t linesColouredInParts = 2 * partLines;
constexpr unsigned colouringThreads = 4;
// On threads, this many parts a thread are coloured before they are written; in processes, this
// many parts a worker may be coloured ahead of the part being written.
constexpr std::size_t partsAhead = 2;

// The page's data of some lines, in order, to `write` a few hundred kilobytes at a time, with
// commas between the lines.
class LineDataWriter {
public:
    explicit LineDataWriter(const io::PieceWriter& write) : write_(write) {}

    void line(const std::string& data) { lines(data); }
    // Data of lines that holds its own commas.
    void lines(std::string_view data) {
        if (data.empty()) {
            return;
        }
        if (any_) {
            gathered_ += ',';
        }
        any_ = true;
        if (data.size() >= flushBytes) {
            flush();
            write_(data);
            return;
        }
        gathered_.append(data);
        if (gathered_.size() >= flushBytes) {
            flush();
        }
    }
    void flush() {
        if (!gathered_.empty()) {
            write_(gathered_);
            gathered_.clear();
        }
    }

private:
    static constexpr std::size_t flushBytes = std::size_t{256} << 10;
    const io::PieceWriter& write_;
    std::string gathered_;
    bool any_ = false;
};

// Lines [from, from + run's lines), coloured from the top in `run`, written as one highlighter
// going down them from where `highlighter` stands colours them, and `highlighter` left where that
// one stands after them. Where the colouring does not stand at the top, lines are coloured again
// from where it does stand, down to a line after which both stand at the top (a comment closed,
// say): from there on the part's own colours are the right ones. So parts begin, in effect, at
// lines where the highlighter is back at its start.
void writePart(ColouredRun& run, std::size_t from, const sourcepane::PaneModel& model,
               sourcepane::SyntaxHighlighter& highlighter, RepeatedLines& repeated,
               const std::function<bool()>& abandoned, LineDataWriter& out) {
    const std::size_t count = run.ends.size();
    std::size_t redone = 0;
    // The part was coloured from the top: where the colouring stands at the top too, it is right
    // from its first line.
    bool agrees = highlighter.isAtStart();
    while (!agrees && redone < count) {
        stopWhenAbandoned(abandoned);
        out.line(lineData(model, from + redone, highlighter, repeated));
        agrees = highlighter.isAtStart() && run.atStartAfter[redone];
        ++redone;
    }
    if (redone == count) {
        return;
    }
    out.lines(std::string_view(run.data).substr(redone > 0 ? run.ends[redone - 1] + 1 : 0));
    if (run.stateAfter) {
        highlighter.setState(*run.stateAfter);
        return;
    }
    // Where the part's highlighter stood after its last line, in another process: found again
    // from the last line after which it stood at the top (the agreement's at the latest).
    std::size_t atTop = count;
    while (atTop > redone && !run.atStartAfter[atTop - 1]) {
        --atTop;
    }
    highlighter.restart();
    for (std::size_t line = atTop; line < count; ++line) {
        stopWhenAbandoned(abandoned);
        static_cast<void>(lineData(model, from + line, highlighter, repeated));
    }
}

struct LaterLines {
    const sourcepane::PaneModel& model;
    sourcepane::SyntaxHighlighter& highlighter;
    std::size_t begin;
    std::size_t end;
    const std::function<bool()>& abandoned;

    std::size_t partCount() const { return (end - begin + partLines - 1) / partLines; }
    std::size_t partBegin(std::size_t part) const { return begin + part * partLines; }
    std::size_t partEnd(std::size_t part) const {
        return std::min(end, partBegin(part) + partLines);
    }
};

void writeOnOneThread(const LaterLines& later, RepeatedLines& repeated, LineDataWriter& out) {
    for (std::size_t index = later.begin; index < later.end; ++index) {
        stopWhenAbandoned(later.abandoned);
        out.line(lineData(later.model, index, later.highlighter, repeated));
    }
}

// The parts side by side on threads, a few a thread at a time, each written once all of its
// round are coloured.
void writeOnThreads(const LaterLines& later, RepeatedLines& repeated, LineDataWriter& out) {
    const std::size_t partCount = later.partCount();
    const unsigned threads = static_cast<unsigned>(
        std::min<std::size_t>(std::min(sourcepane::helperThreads(), colouringThreads), partCount));
    std::vector<std::unique_ptr<sourcepane::SyntaxHighlighter>> highlighters(threads);
    std::vector<RepeatedLines> seen(threads);
    const std::size_t round = threads * partsAhead;
    std::vector<ColouredRun> parts(round);
    for (std::size_t first = 0; first < partCount; first += round) {
        const std::size_t last = std::min(partCount, first + round);
        std::atomic<std::size_t> next{first};
        std::vector<std::exception_ptr> failures(threads);
        sourcepane::runInParts(threads, [&](unsigned thread) {
            try {
                if (!highlighters[thread]) {
                    highlighters[thread] = later.highlighter.another();
                }
                for (std::size_t part = next++; part < last; part = next++) {
                    parts[part - first] =
                        colouredFromTheTop(later.model, later.partBegin(part), later.partEnd(part),
                                           *highlighters[thread], seen[thread], later.abandoned);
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
        for (std::size_t part = first; part < last; ++part) {
            writePart(parts[part - first], later.partBegin(part), later.model, later.highlighter,
                      repeated, later.abandoned, out);
            parts[part - first] = {};
        }
    }
}

// The parts side by side in worker processes, each handed the next part once it has handed back
// its last, up to a few parts ahead of the one being written. False when no worker could be
// made; throws WorkerFailed when one ends before it hands its part back, since the page would
// lack that part.
bool writeInProcesses(const LaterLines& later, RepeatedLines& repeated, LineDataWriter& out) {
    const std::size_t partCount = later.partCount();
    // Each worker colours with its own copy of the highlighter and of this, from the top of each
    // part.
    RepeatedLines seenInWorker;
    WorkerProcesses workers(
        static_cast<unsigned>(std::min<std::size_t>(sourcepane::helperThreads(), partCount)),
        [&later, &seenInWorker](std::size_t part) {
            return bytesOf(colouredFromTheTop(later.model, later.partBegin(part),
                                              later.partEnd(part), later.highlighter, seenInWorker,
                                              {}));
        });
    if (workers.count() == 0) {
        return false;
    }
    const std::size_t window = workers.count() * partsAhead;
    std::map<std::size_t, ColouredRun> ready;
    std::size_t given = 0;
    for (std::size_t written = 0; written < partCount;) {
        stopWhenAbandoned(later.abandoned);
        while (given < partCount && given < written + window && workers.give(given)) {
            ++given;
        }
        if (const auto found = ready.find(written); found != ready.end()) {
            writePart(found->second, later.partBegin(written), later.model, later.highlighter,
                      repeated, later.abandoned, out);
            ready.erase(found);
            ++written;
            continue;
        }
        // The part to write next was given, and is not back: some worker has a part.
        const std::optional<WorkerProcesses::Finished> finished = workers.takeFinished();
        if (!finished) {
            throw WorkerFailed("no helper process has the part to write next");
        }
        ready.emplace(finished->task, runOf(finished->bytes));
    }
    return true;
}

} // namespace

std::string syntaxClassOf(std::size_t index) {
    return "syntax-" + std::string(sourcepane::syntaxElementName(
                           static_cast<sourcepane::SyntaxElement>(index)));
}

PageLines pageRowsOf(const sourcepane::PaneModel& model, sourcepane::SyntaxHighlighter& highlighter,
                     std::size_t linesInText, const std::function<bool()>& abandoned) {
    const sourcepane::ProcedureLines& lines = model.lines();
    PageLines page{.count = lines.size(),
                   .inText = std::min(lines.size(), linesInText),
                   .textRows = {},
                   .afterRows = {}};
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
    page.afterRows = highlighter.state();
    return page;
}

Colouring colouringFor(std::size_t lines, ColouringHelpers helpers) {
    if (lines < linesColouredInParts || sourcepane::helperThreads() < 2) {
        return Colouring::OneThread;
    }
    return helpers == ColouringHelpers::Processes ? Colouring::InProcesses : Colouring::InParts;
}

void writeLaterLines(const sourcepane::PaneModel& model, sourcepane::SyntaxHighlighter& highlighter,
                     const PageLines& rows, const io::PieceWriter& write,
                     const std::function<bool()>& abandoned, Colouring colouring) {
    write("[");
    highlighter.setState(rows.afterRows);
    const LaterLines later{model, highlighter, rows.inText, rows.count, abandoned};
    RepeatedLines repeated;
    LineDataWriter out(write);
    if (later.begin < later.end) {
        if (colouring == Colouring::OneThread) {
            writeOnOneThread(later, repeated, out);
        } else if (colouring == Colouring::InParts || !writeInProcesses(later, repeated, out)) {
            writeOnThreads(later, repeated, out);
        }
    }
    out.flush();
    write("]");
}

} // namespace pageexport
