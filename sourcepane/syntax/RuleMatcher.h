// Matching a line against a language's rules as GNU source-highlight loads them, token by token as
// the library's own highlighter does, with each rule's last match kept while it still stands.
//
// The library's highlighter, for every token of a line, searches the rest of the line with every
// rule of its state and takes the first match that begins soonest; so a line of n tokens costs n
// searches of the rest of the line per rule, and almost all of an export's time. A match that
// begins past where the next token starts is the match that rule would find again from there,
// unless what the rule says about the text before its match (a word's start, a line's start)
// reads otherwise at the new start; this matcher finds those cases, searches again only then and
// for the rules whose match was passed over, and gives the very same tokens.
#pragma once

#include "Highlighter.h"

#include <srchilite/highlightstate.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sourcepane {

// A run of a line's bytes coloured as one element. Runs of one element that touch are one run.
struct ByteSpan {
    std::size_t start = 0;
    std::size_t length = 0;
    SyntaxElement element = SyntaxElement::Keyword;
};

// Where the matching stands between two lines: the state the next line is read in, and the
// states it returns to (the next one returned to last).
struct RuleState {
    srchilite::HighlightStatePtr current;
    std::vector<srchilite::HighlightStatePtr> returns;
};

// An element name of the language files that is coloured, and the element it is coloured as.
struct ColouredElementName {
    std::string_view name;
    SyntaxElement element;
};
// Every one, each element's own name first ("keyword", ...), then its relatives ("todo" is
// coloured as "comment"); any other name ("normal", "symbol", ...) is shown plain.
std::span<const ColouredElementName> colouredElementNames();

// The element `name` is coloured as; none for a name shown plain.
std::optional<SyntaxElement> syntaxElementNamed(std::string_view name);

class RuleMatcher {
public:
    // The rules reached from `mainState`, the language's top state as the library loaded it (and
    // any other state a RuleState given to colour holds) are read as they are first met. Not safe
    // to share between threads; each highlighter has its own.
    explicit RuleMatcher(srchilite::HighlightStatePtr mainState);
    ~RuleMatcher();
    RuleMatcher(const RuleMatcher&) = delete;
    RuleMatcher& operator=(const RuleMatcher&) = delete;

    // Appends the coloured runs of `line` (its UTF-8 bytes, no line end) read from `state`, and
    // leaves `state` where the line leaves it: what the library's highlightParagraph reports and
    // leaves. Costs a search of the line per rule of the states met and a search per token;
    // throws what the regular expression library throws (a match grown too complex), and
    // std::logic_error for a rule that is no regular expression; `state` and `spans` are then
    // unspecified.
    void colour(const std::string& line, RuleState& state, std::vector<ByteSpan>& spans);

private:
    struct Rule;
    struct State;
    State& compiled(const srchilite::HighlightStatePtr& state);

    srchilite::HighlightStatePtr mainState_;
    std::unordered_map<const srchilite::HighlightState*, std::unique_ptr<State>> states_;
    std::size_t madeStates_ = 0; // of states_, those made for one match (see compiled)
    std::uint64_t lineSerial_ = 0;
};

} // namespace sourcepane
