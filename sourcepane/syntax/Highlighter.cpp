// Syntax highlighting through GNU source-highlight's library: languages by file name, spans per
// line.
#include "Highlighter.h"

#include "Languages.h"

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

struct ElementName {
    std::string_view name;
    SyntaxElement element;
};

// The first name of each element is its own; the rest are relatives coloured the same way.
constexpr std::array elementNames{
    ElementName{"keyword", SyntaxElement::Keyword},
    ElementName{"type", SyntaxElement::Type},
    ElementName{"function", SyntaxElement::Function},
    ElementName{"string", SyntaxElement::String},
    ElementName{"number", SyntaxElement::Number},
    ElementName{"comment", SyntaxElement::Comment},
    ElementName{"preproc", SyntaxElement::Preprocessor},
    ElementName{"usertype", SyntaxElement::Type},
    ElementName{"classname", SyntaxElement::Type},
    ElementName{"predef_func", SyntaxElement::Function},
    ElementName{"regexp", SyntaxElement::String},
    ElementName{"specialchar", SyntaxElement::String},
    ElementName{"todo", SyntaxElement::Comment},
};

// Byte spans of the current line, as the formatters report them.
struct ByteSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    SyntaxElement element = SyntaxElement::Keyword;
};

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

std::string_view syntaxElementName(SyntaxElement element) {
    for (const ElementName& entry : elementNames) {
        if (entry.element == element) {
            return entry.name;
        }
    }
    return {};
}

std::string defaultSyntaxDataDirectory() {
    std::scoped_lock lock(syntaxLibraryMutex());
    return srchilite::Settings::retrieveDataDir();
}

struct SyntaxHighlighter::Engine {
    Engine() : formatters(srchilite::FormatterPtr(new PlainFormatter)) {
        for (const ElementName& entry : elementNames) {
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
    std::unique_ptr<srchilite::SourceHighlighter> highlighter;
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

// The library's own state: the current state and the stack of those it returns to.
struct SyntaxState::Saved {
    srchilite::HighlightStatePtr current;
    srchilite::HighlightStateStack stack;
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
    srchilite::SourceHighlighter& highlighter = *engine_->highlighter;
    const srchilite::HighlightStateStackPtr stack = highlighter.getStateStack();
    state.saved_ = std::make_shared<const SyntaxState::Saved>(SyntaxState::Saved{
        highlighter.getCurrentState(), stack ? *stack : srchilite::HighlightStateStack(),
        engine_->otherTop ? engine_->otherTop : engine_->mainState});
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
    // The highlighter changes its stack in place, so it gets a copy of its own.
    engine_->highlighter->setStateStack(
        srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(state.saved_->stack)));
    engine_->highlighter->setCurrentState(state.saved_->current);
    engine_->otherTop = state.saved_->top == engine_->mainState ? nullptr : state.saved_->top;
}

bool SyntaxHighlighter::isPlain() const {
    return engine_ == nullptr;
}

void SyntaxHighlighter::restart() {
    if (!engine_) {
        return;
    }
    engine_->highlighter->clearStateStack();
    engine_->highlighter->setCurrentState(engine_->mainState);
    engine_->otherTop = nullptr;
}

bool SyntaxHighlighter::isAtStart() const {
    if (!engine_) {
        return true;
    }
    const srchilite::HighlightStateStackPtr stack = engine_->highlighter->getStateStack();
    const srchilite::HighlightStatePtr current = engine_->highlighter->getCurrentState();
    const bool atATop =
        current == engine_->mainState || (engine_->otherTop && current == engine_->otherTop);
    return atATop && (!stack || stack->empty());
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
    try {
        engine_->highlighter->highlightParagraph(std::string(utf8.constData(), utf8.size()));
    } catch (const std::exception&) {
        // The regular expression library gives up on matches that grow too complex; what state
        // the line left is unknown, so the next line starts afresh.
        restart();
        return {};
    }
    return utf16SpansOf(engine_->spans, utf8);
}

} // namespace sourcepane
