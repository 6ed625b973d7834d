// Syntax highlighting of a pane's shown lines: the language by file name, spans per line.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sourcepane {

// The kinds of text that are coloured. Everything else (operators, brackets, names) is plain.
enum class SyntaxElement : std::uint8_t {
    Keyword,
    Type,
    Function,
    String,
    Number,
    Comment,
    Preprocessor,
};
inline constexpr std::size_t syntaxElementCount = 7;

// The source-highlight name of the element: "keyword", "type", ... "preproc".
std::string_view syntaxElementName(SyntaxElement element);

// A run of one line coloured as one element, in UTF-16 code units of the decoded line.
struct SyntaxSpan {
    int start = 0;
    int length = 0;
    SyntaxElement element = SyntaxElement::Keyword;
    bool operator==(const SyntaxSpan&) const = default;
};
// The spans of one line, in order, never overlapping; adjacent runs of one element are merged.
using LineSyntax = std::vector<SyntaxSpan>;

// Lines longer than this many UTF-8 bytes are left plain: matching costs time in proportion to
// the square of a line's length (a 1,000-byte line takes some 25 ms), and such lines are data
// rather than code. The highlighter's state (inside a comment, say) is carried past them as is.
inline constexpr std::size_t longestHighlightedLineBytes = 1000;

// The directory holding source-highlight's lang.map and language files: what the library itself
// would use (its SOURCE_HIGHLIGHT_DATADIR variable, its settings file, or where it was
// installed, usually /usr/share/source-highlight).
std::string defaultSyntaxDataDirectory();

// Where a highlighter stands between two lines (inside a comment, a string, ... or at the top),
// to start it there again later: a pane colours the lines in view first and far lines when they
// come into view. Cheap to copy; only for the highlighter that gave it (or one for the same
// language file). A default-made state is the top of a file.
class SyntaxState {
public:
    SyntaxState();
    ~SyntaxState();
    SyntaxState(const SyntaxState&);
    SyntaxState& operator=(const SyntaxState&);

private:
    friend class SyntaxHighlighter;
    struct Saved;
    std::shared_ptr<const Saved> saved_; // null: the top of a file
};

// Colours the lines of one file, one line at a time, carrying the language's state from line to
// line so that a comment or string opened on one line goes on on the next. Not safe to share
// between threads; separate highlighters may be used on separate threads at once.
class SyntaxHighlighter {
public:
    // Picks the language for the file (see languageFor in Languages.h: its EditorConfig's
    // palimbo_language, else its extension or whole name through lang.map in `dataDirectory`,
    // else Palimbo's own mappings) and loads that language's definition, which costs a few
    // milliseconds. A file no mapping knows, a plain-text file (".txt") and a map or language
    // file that cannot be read or parsed all give a plain highlighter, whose lines get no spans;
    // never throws for those.
    static std::unique_ptr<SyntaxHighlighter> forFileName(std::string_view fileName,
                                                          const std::string& dataDirectory);
    ~SyntaxHighlighter();
    SyntaxHighlighter(const SyntaxHighlighter&) = delete;
    SyntaxHighlighter& operator=(const SyntaxHighlighter&) = delete;

    // True when lines get no spans (see forFileName).
    bool isPlain() const;
    // The language definition file in use ("c.lang"), empty when plain.
    const std::string& languageFile() const { return languageFile_; }

    // Another highlighter of the same language, to colour other lines on another thread; starts
    // at the top. Costs a load of the language (a few milliseconds); a plain one for a plain one.
    std::unique_ptr<SyntaxHighlighter> another() const;

    // Starts afresh, as at the top of a file: the next line is read outside any comment.
    void restart();
    // Whether it stands at the top, as after restart(): the next line would be read alike
    // whatever came before it.
    bool isAtStart() const;
    // Where the highlighter stands now, and a return there: the next line is read as after the
    // line that left `state`. Cost in proportion to the depth of nested states (a few).
    SyntaxState state() const;
    void setState(const SyntaxState& state);
    // The spans of `line`, a decoded shown line (see decodeShownLine), read in the state the
    // previous line left. Costs time in proportion to the square of the line's length, up to
    // longestHighlightedLineBytes. When matching fails (the regular expression library gives up
    // on a pathological line) the line is left plain and the next starts afresh.
    LineSyntax highlightLine(const QString& line);

private:
    struct Engine;
    SyntaxHighlighter(std::unique_ptr<Engine> engine, std::string languageFile,
                      std::string dataDirectory);
    // The highlighter of `languageFile` in `dataDirectory`, plain when it cannot be loaded.
    static std::unique_ptr<SyntaxHighlighter> loaded(std::string languageFile,
                                                     const std::string& dataDirectory);

    std::unique_ptr<Engine> engine_; // null when plain
    std::string languageFile_;
    std::string dataDirectory_;
};

} // namespace sourcepane
