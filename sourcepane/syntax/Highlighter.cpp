// Syntax highlighting through GNU source-highlight's library: languages by file name, spans per
// line.
#include "Highlighter.h"

#include "Languages.h"
#include "RuleMatcher.h"

#include <QByteArray>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <utility>

namespace sourcepane {

namespace {

class SpanFormatter : public srchilite::Formatter {
public:
    SpanFormatter(std::vector<ByteSpan>& spans, SyntaxElement element)
        : spans_(spans), element_(element) {}

    void format(const std::string& text, const srchilite::FormatterParams* parameters) override {
        // Without a start the run cannot be placed; the library always gives one when its
        // output is not buffered, which is how the highlighter is set up.
        if (text.empty() || parameters == nullptr || parameters->start < 0) {
            return;
        }
        const auto start = static_cast<std::size_t>(parameters->start);
        if (!spans_.empty()) {
            ByteSpan& last = spans_.back();
            if (last.element == element_ && last.start + last.length == start) {
                last.length += text.size();
                return;
            }
        }
        spans_.push_back({start, text.size(), element_});
    }

private:
    std::vector<ByteSpan>& spans_;
    SyntaxElement element_;
};

// Receives the text of every element that is shown plain.
class PlainFormatter : public srchilite::Formatter {
public:
    void format(const std::string&, const srchilite::FormatterParams*) override {}
};

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

bool isFourByteLead(char byte) {
    return (static_cast<unsigned char>(byte) & 0xf8) == 0xf0;
}

// For every byte offset of `utf8` (and its end), the UTF-16 offset of the character holding
// that byte; a character of four bytes takes two UTF-16 units.
std::vector<int> utf16OffsetsOf(const QByteArray& utf8) {
    std::vector<int> offsets(static_cast<std::size_t>(utf8.size()) + 1);
    int units = 0;
    int characterStart = 0;
    for (qsizetype index = 0; index < utf8.size(); ++index) {
        const char byte = utf8[index];
        if (!isContinuationByte(byte)) {
            characterStart = units;
            units += isFourByteLead(byte) ? 2 : 1;
        }
        offsets[static_cast<std::size_t>(index)] = characterStart;
    }
    offsets.back() = units;
    return offsets;
}

// A span that cuts through a character (the library matches bytes) takes the whole character.
LineSyntax utf16SpansOf(const std::vector<ByteSpan>& spans, const QByteArray& utf8) {
    const std::vector<int> offsets = utf16OffsetsOf(utf8);
    const std::size_t size = static_cast<std::size_t>(utf8.size());
    LineSyntax line;
    line.reserve(spans.size());
    for (const ByteSpan& span : spans) {
        const std::size_t end = std::min(size, span.start + span.length);
        if (span.start >= end) {
            continue;
        }
        std::size_t ceilingEnd = end;
        while (ceilingEnd < size && isContinuationByte(utf8[static_cast<qsizetype>(ceilingEnd)])) {
            ++ceilingEnd;
        }
        const int start = offsets[span.start];
        const int length = offsets[ceilingEnd] - start;
        if (!line.empty() && line.back().start + line.back().length > start) {
            continue; // only after a cut character: the earlier span keeps it
        }
        line.push_back({start, length, span.element});
    }
    return line;
}

} // namespace

std::string defaultSyntaxDataDirectory() {
    std::scoped_lock lock(syntaxLibraryMutex());
    return srchilite::Settings::retrieveDataDir();
}

struct SyntaxHighlighter::Engine {
    Engine() : formatters(srchilite::FormatterPtr(new PlainFormatter)) {
        for (const ColouredElementName& entry : colouredElementNames()) {
            formatters.addFormatter(
                std::string(entry.name),
                srchilite::FormatterPtr(new SpanFormatter(spans, entry.element)));
        }
    }

    // Called once the main state is loaded.
    void start() {
        highlighter = std::make_unique<srchilite::SourceHighlighter>(mainState);
        highlighter->setFormatterManager(&formatters);
        highlighter->setFormatterParams(&parameters);
        // Buffered output would merge runs and leave their start unknown.
        highlighter->setOptimize(false);
        matcher = std::make_unique<RuleMatcher>(mainState);
        where.current = mainState;
    }

    // The library's own highlighter on one line from `from`, for a line the matcher gave up on:
    // whatever it does there (finish the line, or fail too) is what was always done. False when
    // it fails.
    bool colourAsTheLibraryDoes(const std::string& line, const RuleState& from) {
        spans.clear();
        highlighter->setCurrentState(from.current);
        srchilite::HighlightStateStackPtr stack(new srchilite::HighlightStateStack);
        for (const srchilite::HighlightStatePtr& state : from.returns) {
            stack->push(state);
        }
        highlighter->setStateStack(stack);
        try {
            highlighter->highlightParagraph(line);
        } catch (const std::exception&) {
            return false;
        }
        where.current = highlighter->getCurrentState();
        where.returns.clear();
        for (srchilite::HighlightStateStack left = *highlighter->getStateStack(); !left.empty();
             left.pop()) {
            where.returns.push_back(left.top());
        }
        std::reverse(where.returns.begin(), where.returns.end());
        return true;
    }

    srchilite::RegexRuleFactory ruleFactory;
    srchilite::LangDefManager languages{&ruleFactory};
    srchilite::HighlightStatePtr mainState;
    // Set from another highlighter's state (see SyntaxState::Saved::top): that one's top, which
    // the states it set lead back to; null when the states are this one's own.
    srchilite::HighlightStatePtr otherTop;
    std::vector<ByteSpan> spans; // of the line being highlighted
    srchilite::FormatterManager formatters;
    srchilite::FormatterParams parameters;
    // The library's highlighter, for a line the matcher gives up on.
    std::unique_ptr<srchilite::SourceHighlighter> highlighter;
    std::unique_ptr<RuleMatcher> matcher;
    RuleState where; // where the colouring stands between lines
};

SyntaxHighlighter::SyntaxHighlighter(std::unique_ptr<Engine> engine, std::string languageFile,
                                     std::string dataDirectory)
    : engine_(std::move(engine)), languageFile_(std::move(languageFile)),
      dataDirectory_(std::move(dataDirectory)) {}

SyntaxHighlighter::~SyntaxHighlighter() = default;

std::unique_ptr<SyntaxHighlighter>
SyntaxHighlighter::forFileName(std::string_view fileName, const std::string& dataDirectory) {
    return loaded(languageFor(fileName, dataDirectory).languageFile, dataDirectory);
}

std::unique_ptr<SyntaxHighlighter> SyntaxHighlighter::another() const {
    return loaded(languageFile_, dataDirectory_);
}

std::unique_ptr<SyntaxHighlighter> SyntaxHighlighter::loaded(std::string languageFile,
                                                             const std::string& dataDirectory) {
    std::unique_ptr<SyntaxHighlighter> plain(new SyntaxHighlighter(nullptr, {}, {}));
    if (isPlainLanguage(languageFile)) {
        return plain;
    }
    // Loading a language runs the library's definition parser, which keeps global state: it is
    // reached under syntaxLibraryMutex only. Highlighting itself uses nothing but the
    // highlighter's own objects.
    std::scoped_lock lock(syntaxLibraryMutex());
    try {
        auto engine = std::make_unique<Engine>();
        engine->mainState = engine->languages.getHighlightState(dataDirectory, languageFile);
        if (!engine->mainState) {
            return plain;
        }
        engine->start();
        return std::unique_ptr<SyntaxHighlighter>(
            new SyntaxHighlighter(std::move(engine), std::move(languageFile), dataDirectory));
    } catch (const std::exception&) {
        // A missing or broken map or language file: the text is still worth showing, plain.
        return plain;
    }
}

// The library's own state: the current state and those it returns to.
struct SyntaxState::Saved {
    RuleState where;
    // The top of the language as loaded by the highlighter that saved this: another
    // highlighter of the language set here stands at the top when it comes back to it.
    srchilite::HighlightStatePtr top;
};

SyntaxState::SyntaxState() = default;
SyntaxState::~SyntaxState() = default;
SyntaxState::SyntaxState(const SyntaxState&) = default;
SyntaxState& SyntaxState::operator=(const SyntaxState&) = default;

SyntaxState SyntaxHighlighter::state() const {
    SyntaxState state;
    if (!engine_) {
        return state;
    }
    state.saved_ = std::make_shared<const SyntaxState::Saved>(SyntaxState::Saved{
        engine_->where, engine_->otherTop ? engine_->otherTop : engine_->mainState});
    return state;
}

void SyntaxHighlighter::setState(const SyntaxState& state) {
    if (!engine_) {
        return;
    }
    if (!state.saved_) {
        restart();
        return;
    }
    engine_->where = state.saved_->where;
    engine_->otherTop = state.saved_->top == engine_->mainState ? nullptr : state.saved_->top;
}

bool SyntaxHighlighter::isPlain() const {
    return engine_ == nullptr;
}

void SyntaxHighlighter::restart() {
    if (!engine_) {
        return;
    }
    engine_->where.returns.clear();
    engine_->where.current = engine_->mainState;
    engine_->otherTop = nullptr;
}

bool SyntaxHighlighter::isAtStart() const {
    if (!engine_) {
        return true;
    }
    const srchilite::HighlightStatePtr& current = engine_->where.current;
    const bool atATop =
        current == engine_->mainState || (engine_->otherTop && current == engine_->otherTop);
    return atATop && engine_->where.returns.empty();
}

LineSyntax SyntaxHighlighter::highlightLine(const QString& line) {
    if (!engine_) {
        return {};
    }
    const QByteArray utf8 = line.toUtf8();
    if (static_cast<std::size_t>(utf8.size()) > longestHighlightedLineBytes) {
        return {};
    }
    engine_->spans.clear();
    const std::string text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    const RuleState from = engine_->where;
    try {
        engine_->matcher->colour(text, engine_->where, engine_->spans);
    } catch (const std::exception&) {
        // The regular expression library gives up on matches that grow too complex; the
        // library's own highlighter then reads the line as it always did. Should it give up too,
        // what state the line left is unknown, so the next line starts afresh.
        if (!engine_->colourAsTheLibraryDoes(text, from)) {
            restart();
            return {};
        }
    }
    return utf16SpansOf(engine_->spans, utf8);
}

} // namespace sourcepane
