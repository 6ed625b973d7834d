// The library's token loop, with each rule's match kept between tokens while it still stands.
#include "RuleMatcher.h"

#include "Languages.h"

#include <srchilite/highlightrule.h>
#include <srchilite/regexhighlightrule.h>

#include <boost/regex.hpp>

#include <array>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace sourcepane {

namespace {

constexpr std::array elementNames{
    ColouredElementName{"keyword", SyntaxElement::Keyword},
    ColouredElementName{"type", SyntaxElement::Type},
    ColouredElementName{"function", SyntaxElement::Function},
    ColouredElementName{"string", SyntaxElement::String},
    ColouredElementName{"number", SyntaxElement::Number},
    ColouredElementName{"comment", SyntaxElement::Comment},
    ColouredElementName{"preproc", SyntaxElement::Preprocessor},
    ColouredElementName{"usertype", SyntaxElement::Type},
    ColouredElementName{"classname", SyntaxElement::Type},
    ColouredElementName{"predef_func", SyntaxElement::Function},
    ColouredElementName{"regexp", SyntaxElement::String},
    ColouredElementName{"specialchar", SyntaxElement::String},
    ColouredElementName{"todo", SyntaxElement::Comment},
};

// What a rule's expression may say about the text before the place a search starts from, where
// a search from an earlier place sees that text and one from there does not.
struct LookBack {
    bool lineStart = false;   // "^"
    bool wordEdge = false;    // "\b", "\B", "\<", "\>"
    bool searchStart = false; // "\A", "\`", "\G": the search's own start
    bool behind = false;      // "(?<=", "(?<!" (or a named group, taken alike)
};

// Read from the expression's text, erring on the side of finding one: a "^" or "\b" inside a
// bracket counts too.
LookBack lookBackOf(const std::string& expression) {
    LookBack found;
    for (std::size_t index = 0; index < expression.size(); ++index) {
        const char character = expression[index];
        if (character == '\\' && index + 1 < expression.size()) {
            switch (expression[++index]) {
            case 'b':
            case 'B':
            case '<':
            case '>':
                found.wordEdge = true;
                break;
            case 'A':
            case '`':
            case 'G':
                found.searchStart = true;
                break;
            default:
                break;
            }
            continue;
        }
        if (character == '^') {
            found.lineStart = true;
        } else if (expression.compare(index, 3, "(?<") == 0) {
            found.behind = true;
        } else if (expression.compare(index, 3, "[:<") == 0 ||
                   expression.compare(index, 3, "[:>") == 0) {
            found.wordEdge = true;
        }
    }
    return found;
}

// Byte classes as the regular expression library reads them, made once.
struct ByteClasses {
    std::array<bool, 256> word{}; // "\w", what a word edge looks at
    std::array<bool, 256>
        blank{}; // "[[:blank:]]", what the library counts as spaces before a match

    ByteClasses() {
        const boost::regex wordExpression("\\w");
        const boost::regex blankExpression("[[:blank:]]");
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::string text(1, static_cast<char>(byte));
            word[byte] = boost::regex_match(text, wordExpression);
            blank[byte] = boost::regex_match(text, blankExpression);
        }
    }
};

const ByteClasses& byteClasses() {
    static const ByteClasses classes;
    return classes;
}

std::size_t byteOf(char character) {
    return static_cast<unsigned char>(character);
}

// What the library counts as a line's end before a place, where "^" may match after it.
bool isSeparator(char character) {
    return character == '\n' || character == '\r' || character == '\f';
}

boost::match_flag_type flagsAt(bool lineStart) {
    return lineStart ? boost::match_default : boost::match_default | boost::match_not_bol;
}

// Appends a run as the library's formatters report it: nothing for an empty one or a plain one,
// one run for runs of one element that touch.
void addRun(std::vector<ByteSpan>& spans, std::optional<SyntaxElement> element, std::size_t start,
            std::size_t length) {
    if (length == 0 || !element) {
        return;
    }
    if (!spans.empty()) {
        ByteSpan& last = spans.back();
        if (last.element == *element && last.start + last.length == start) {
            last.length += length;
            return;
        }
    }
    spans.push_back({start, length, *element});
}

} // namespace

std::span<const ColouredElementName> colouredElementNames() {
    return elementNames;
}

std::optional<SyntaxElement> syntaxElementNamed(std::string_view name) {
    for (const ColouredElementName& entry : elementNames) {
        if (entry.name == name) {
            return entry.element;
        }
    }
    return std::nullopt;
}

std::string_view syntaxElementName(SyntaxElement element) {
    for (const ColouredElementName& entry : elementNames) {
        if (entry.element == element) {
            return entry.name;
        }
    }
    return {};
}

// One rule of a state, its expression compiled as the library compiles it, and its last search
// of the line being read: from where, with which flags, and what it found.
struct RuleMatcher::Rule {
    explicit Rule(srchilite::HighlightRulePtr ruleToKeep) : rule(std::move(ruleToKeep)) {
        const auto* regexRule = dynamic_cast<const srchilite::RegexHighlightRule*>(rule.get());
        if (regexRule == nullptr) {
            throw std::logic_error("a highlighting rule that is no regular expression");
        }
        const std::string text = regexRule->toString();
        expression.assign(text);
        lookBack = lookBackOf(text);
        for (const std::string& name : rule->getElemList()) {
            elements.push_back(syntaxElementNamed(name));
        }
    }

    // The match a search from `position` would find (null for none), from what was kept where
    // that stands, else from a search.
    const boost::smatch* matchFrom(const std::string& line, std::size_t position, bool lineStart,
                                   std::uint64_t serial) {
        if (serial != searchedLine || position < from || (found && position > start()) ||
            lookBack.behind || (position == from && lineStart != fromLineStart)) {
            search(line, position, lineStart, serial);
        } else if (position > from && mayReadOtherwiseAt(line, position, lineStart)) {
            // Only an attempt at the new start itself may come out otherwise: any later one
            // sees the same text before it as the kept search saw. A kept match that begins
            // right there may not stand; one that begins later stands unless one begins there.
            if (found && start() == position) {
                search(line, position, lineStart, serial);
            } else if (boost::regex_search(line.begin() + static_cast<std::ptrdiff_t>(position),
                                           line.end(), attempt, expression,
                                           flagsAt(lineStart) | boost::match_continuous)) {
                std::swap(match, attempt);
                found = true;
            }
        }
        from = position;
        fromLineStart = lineStart;
        return found ? &match : nullptr;
    }

    std::size_t start() const { return startOf(match); }

    std::size_t startOf(const boost::smatch& result) const {
        return static_cast<std::size_t>(result[0].first - lineBegin);
    }

    // The match's parts, the whole one (0) included, as the library numbers them.
    int partCount() const { return static_cast<int>(match.size()); }

    // How many bytes the match covers as the library counts them: the whole match, or for a rule
    // of several elements its parts that took part.
    std::size_t matchedSize() const {
        if (elements.size() <= 1) {
            return static_cast<std::size_t>(match[0].length());
        }
        std::size_t size = 0;
        for (int part = 1; part < partCount(); ++part) {
            if (match[part].matched) {
                size += static_cast<std::size_t>(match[part].length());
            }
        }
        return size;
    }

    // The runs of the match, from `at` on: each part that took part one after another.
    void addRuns(std::vector<ByteSpan>& spans, std::size_t at) const {
        if (elements.size() <= 1) {
            addRun(spans, elements.empty() ? std::nullopt : elements.front(), at,
                   static_cast<std::size_t>(match[0].length()));
            return;
        }
        for (int part = 1; part < partCount(); ++part) {
            if (!match[part].matched) {
                continue;
            }
            const auto length = static_cast<std::size_t>(match[part].length());
            const auto element = static_cast<std::size_t>(part - 1);
            addRun(spans, element < elements.size() ? elements[element] : std::nullopt, at, length);
            at += length;
        }
    }

    srchilite::ReplacementList subExpressions() const {
        srchilite::ReplacementList parts;
        if (rule->getHasSubexpressions()) {
            for (int part = 1; part < partCount(); ++part) {
                parts.push_back(match[part].str());
            }
        }
        return parts;
    }

    srchilite::HighlightRulePtr rule;
    boost::regex expression;
    LookBack lookBack;
    std::vector<std::optional<SyntaxElement>> elements;

private:
    void search(const std::string& line, std::size_t position, bool lineStart,
                std::uint64_t serial) {
        searchedLine = serial;
        lineBegin = line.begin();
        found = boost::regex_search(line.begin() + static_cast<std::ptrdiff_t>(position),
                                    line.end(), match, expression, flagsAt(lineStart));
    }

    // Whether the rule may read the text at `position` otherwise when a search starts there
    // than when it started before: the library gives a search no text before its start, so a
    // word edge there sees no letter before it, and "^" holds there unless told otherwise.
    bool mayReadOtherwiseAt(const std::string& line, std::size_t position, bool lineStart) const {
        const char before = line[position - 1];
        return lookBack.searchStart || (lookBack.wordEdge && byteClasses().word[byteOf(before)]) ||
               (lookBack.lineStart && lineStart != isSeparator(before));
    }

    std::uint64_t searchedLine = 0;
    std::string::const_iterator lineBegin;
    std::size_t from = 0;
    bool fromLineStart = true;
    bool found = false;
    boost::smatch match;
    boost::smatch attempt;
};

struct RuleMatcher::State {
    explicit State(srchilite::HighlightStatePtr stateToKeep)
        : state(std::move(stateToKeep)),
          defaultElement(syntaxElementNamed(state->getDefaultElement())) {
        for (const srchilite::HighlightRulePtr& rule : state->getRuleList()) {
            rules.push_back(std::make_unique<Rule>(rule));
        }
    }

    // Kept so that no other state ever stands at its address while it is in the table.
    srchilite::HighlightStatePtr state;
    std::optional<SyntaxElement> defaultElement;
    std::vector<std::unique_ptr<Rule>> rules;
};

RuleMatcher::RuleMatcher(srchilite::HighlightStatePtr mainState)
    : mainState_(std::move(mainState)) {}

RuleMatcher::~RuleMatcher() = default;

// A state that a rule made for one match (its expressions filled in from what that match
// found, as a here-document's end is) is met once; those no line stands in any more are let go
// of now and then, so a long file does not gather them.
RuleMatcher::State& RuleMatcher::compiled(const srchilite::HighlightStatePtr& state) {
    if (const auto found = states_.find(state.get()); found != states_.end()) {
        return *found->second;
    }
    constexpr std::size_t mostMadeStates = 256;
    const bool isMade = state->getOriginalState() != nullptr;
    if (isMade && madeStates_ >= mostMadeStates) {
        for (auto entry = states_.begin(); entry != states_.end();) {
            const bool unused = entry->second->state->getOriginalState() != nullptr &&
                                entry->second->state.use_count() == 1;
            if (unused) {
                entry = states_.erase(entry);
                --madeStates_;
            } else {
                ++entry;
            }
        }
    }
    madeStates_ += isMade ? 1 : 0;
    return *states_.emplace(state.get(), std::make_unique<State>(state)).first->second;
}

void RuleMatcher::colour(const std::string& line, RuleState& state, std::vector<ByteSpan>& spans) {
    const std::uint64_t serial = ++lineSerial_;
    const ByteClasses& classes = byteClasses();
    std::size_t position = 0;
    bool lineStart = true;
    // A rule that matches nothing and changes nothing would hold the library on one place for
    // ever; this many tokens in a row that move nowhere end the line.
    constexpr int mostTokensInPlace = 1000;
    int tokensInPlace = 0;
    for (;;) {
        State& current = compiled(state.current);
        std::size_t blanksEnd = position;
        while (blanksEnd < line.size() && classes.blank[byteOf(line[blanksEnd])]) {
            ++blanksEnd;
        }
        Rule* best = nullptr;
        std::size_t bestPrefix = 0;
        std::size_t bestSize = 0;
        // The first rule whose match begins soonest, and of those the longest; the search ends at
        // a match that becomes the best with nothing but blanks before it, as the library's does.
        for (const std::unique_ptr<Rule>& rule : current.rules) {
            const boost::smatch* match = rule->matchFrom(line, position, lineStart, serial);
            if (match == nullptr) {
                continue;
            }
            const std::size_t start = rule->start();
            const std::size_t prefix = start - position;
            const std::size_t size = rule->matchedSize();
            if (best == nullptr || prefix < bestPrefix ||
                (prefix == bestPrefix && size > bestSize)) {
                best = rule.get();
                bestPrefix = prefix;
                bestSize = size;
                if (start <= blanksEnd) {
                    break;
                }
            }
        }
        if (best == nullptr) {
            addRun(spans, current.defaultElement, position, line.size() - position);
            return;
        }
        addRun(spans, current.defaultElement, position, bestPrefix);
        best->addRuns(spans, position + bestPrefix);
        if (bestSize > 0) {
            lineStart = false;
        }
        const srchilite::HighlightRule& rule = *best->rule;
        srchilite::HighlightStatePtr next = rule.isNested() ? state.current : rule.getNextState();
        if (next && next->getNeedsReferenceReplacement()) {
            // A state whose expressions take what this match found: a copy of the state as
            // written, filled in.
            if (next->getOriginalState()) {
                next = next->getOriginalState();
            }
            // A new state takes a number from a counter all of the library's states share.
            std::scoped_lock lock(syntaxLibraryMutex());
            auto filled = srchilite::HighlightStatePtr(new srchilite::HighlightState(*next));
            filled->setOriginalState(next);
            filled->replaceReferences(best->subExpressions());
            next = std::move(filled);
        }
        const bool changesState = next || rule.getExitLevel() != 0;
        if (next) {
            state.returns.push_back(std::move(state.current));
            state.current = std::move(next);
        } else if (rule.getExitLevel() < 0 ||
                   static_cast<std::size_t>(rule.getExitLevel()) > state.returns.size()) {
            // Out of every state (a rule that would leave more than are open leaves them all).
            state.current = mainState_;
            state.returns.clear();
        } else if (rule.getExitLevel() > 0) {
            state.returns.resize(state.returns.size() + 1 -
                                 static_cast<std::size_t>(rule.getExitLevel()));
            state.current = std::move(state.returns.back());
            state.returns.pop_back();
        }
        const std::size_t advance = bestPrefix + bestSize;
        tokensInPlace = advance > 0 ? 0 : tokensInPlace + 1;
        if (tokensInPlace >= mostTokensInPlace || (advance == 0 && !changesState)) {
            addRun(spans, compiled(state.current).defaultElement, position, line.size() - position);
            return;
        }
        position += advance;
    }
}

} // namespace sourcepane
