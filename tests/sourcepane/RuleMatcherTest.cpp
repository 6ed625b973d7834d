// Tests of the rule matcher: every language colours every line as the library's own highlighter
// colours it, and leaves the same state behind.
#include "sourcepane/syntax/RuleMatcher.h"
#include "sourcepane/syntax/Highlighter.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sourcepane {
namespace {

// The runs the library's highlighter reports for one element, as the program's highlighter
// collects them: runs of one element that touch are one run.
class RunFormatter : public srchilite::Formatter {
public:
    RunFormatter(std::vector<ByteSpan>& spans, SyntaxElement element)
        : spans_(spans), element_(element) {}
    void format(const std::string& text, const srchilite::FormatterParams* parameters) override {
        if (text.empty() || parameters == nullptr || parameters->start < 0) {
            return;
        }
        const auto start = static_cast<std::size_t>(parameters->start);
        if (!spans_.empty() && spans_.back().element == element_ &&
            spans_.back().start + spans_.back().length == start) {
            spans_.back().length += text.size();
            return;
        }
        spans_.push_back({start, text.size(), element_});
    }

private:
    std::vector<ByteSpan>& spans_;
    SyntaxElement element_;
};

class PlainFormatter : public srchilite::Formatter {
public:
    void format(const std::string&, const srchilite::FormatterParams*) override {}
};

// One language read both ways: by the library's highlighter and by the matcher.
class BothWays {
public:
    explicit BothWays(srchilite::HighlightStatePtr mainState)
        : mainState_(mainState), formatters_(srchilite::FormatterPtr(new PlainFormatter)),
          library_(mainState), matcher_(mainState) {
        for (const ColouredElementName& entry : colouredElementNames()) {
            formatters_.addFormatter(
                std::string(entry.name),
                srchilite::FormatterPtr(new RunFormatter(libraryRuns_, entry.element)));
        }
        library_.setFormatterManager(&formatters_);
        library_.setFormatterParams(&parameters_);
        library_.setOptimize(false);
        state_.current = std::move(mainState);
    }

    // The line read both ways from where each stands; empty when they agree, else what differs.
    std::string differenceOn(const std::string& line) {
        libraryRuns_.clear();
        std::vector<ByteSpan> runs;
        const bool libraryGaveUp = gaveUp([&] { library_.highlightParagraph(line); });
        const bool matcherGaveUp = gaveUp([&] { matcher_.colour(line, state_, runs); });
        if (libraryGaveUp || matcherGaveUp) {
            startAfresh();
            return libraryGaveUp == matcherGaveUp ? "" : "only one gave up";
        }
        if (!sameRuns(runs, libraryRuns_)) {
            return "runs differ";
        }
        return sameState() ? "" : "the state after the line differs";
    }

private:
    template <typename Reading> static bool gaveUp(Reading reading) {
        try {
            reading();
            return false;
        } catch (const std::exception&) {
            return true;
        }
    }

    static bool sameRuns(const std::vector<ByteSpan>& one, const std::vector<ByteSpan>& other) {
        return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                          [](const ByteSpan& left, const ByteSpan& right) {
                              return left.start == right.start && left.length == right.length &&
                                     left.element == right.element;
                          });
    }

    // A state a rule made for one match is a copy each reader makes for itself: the same when
    // both copied the same state.
    static bool sameState(const srchilite::HighlightStatePtr& one,
                          const srchilite::HighlightStatePtr& other) {
        if (one == other) {
            return true;
        }
        return one && other && one->getOriginalState() &&
               one->getOriginalState() == other->getOriginalState();
    }

    bool sameState() {
        std::vector<srchilite::HighlightStatePtr> returns;
        for (srchilite::HighlightStateStack left = *library_.getStateStack(); !left.empty();
             left.pop()) {
            returns.push_back(left.top());
        }
        std::reverse(returns.begin(), returns.end());
        return sameState(library_.getCurrentState(), state_.current) &&
               std::equal(returns.begin(), returns.end(), state_.returns.begin(),
                          state_.returns.end(),
                          [](const auto& one, const auto& other) { return sameState(one, other); });
    }

    void startAfresh() {
        library_.clearStateStack();
        library_.setCurrentState(mainState_);
        state_ = {mainState_, {}};
    }

    srchilite::HighlightStatePtr mainState_;
    std::vector<ByteSpan> libraryRuns_;
    srchilite::FormatterManager formatters_;
    srchilite::FormatterParams parameters_;
    srchilite::SourceHighlighter library_;
    RuleMatcher matcher_;
    RuleState state_;
};

std::vector<std::string> linesOf(const std::string& path, std::size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < most && std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Lines of many languages and shapes: the examples, some of the project's own files, and lines
// at the edges the matcher reasons about (a word's edge or a line's start just before where a
// token ends, control characters the library takes for line ends, blanks, a here-document).
std::vector<std::string> corpus() {
    std::vector<std::string> lines;
    for (const char* file :
         {"examples/quicksort.c", "examples/quicksort.pas", "examples/quicksort.py",
          "examples/quicksort.txt", "export/page.js", "export/page.css", "export/page.html",
          "bench/run", "scripts/test", "sourcepane/syntax/RuleMatcher.cpp", "README.md"}) {
        for (std::string& line : linesOf(std::string(PALIMBO_SOURCE_DIR) + "/" + file, 120)) {
            lines.push_back(std::move(line));
        }
    }
    for (const char* line : {
             "",
             "    ",
             "\t\t",
             "x1return returnx _if if_ ifx 1e5x 0x1fu 3.5e-2L x.y->z",
             "label:",
             "  done: ",
             "  #include <stdio.h>",
             "#define A(x) ((x) + 1) /* one */ // two",
             "a\fb return \f# not a line start",
             "a\rreturn b\r#define c",
             "Foo\fbar: Foo \f\tbar: int\f#x int \r#y",
             "x\vy\tz",
             "/* opens",
             " * inside, return 1; \"not a string",
             " closes */ return \"s\\\"t\" 'c' '\\n';",
             "cat <<EOF > out.txt",
             "  $HOME and `date`",
             "EOF",
             "s = <<~END",
             "  text #{x}",
             "END",
             "r#\"raw \"# string\"#; b'x' 'a 'static",
             "print(f\"{x!r:>{width}}\", end='') # done",
             "<a href=\"x\">y</a> <!-- c --> &amp; <?php echo $x; ?>",
             "SELECT * FROM t WHERE a = 'it''s' -- note",
             "\xc3\xa9t\xc3\xa9 = \"\xe2\x82\xac\"; \xf0\x9f\x98\x80 // \xc3\xa9",
             "\xff\xfe broken \xc3 bytes",
             "if(a&&b||!c){x<<=2;y>>=3;}else{z?a:b;}",
         }) {
        lines.emplace_back(line);
    }
    return lines;
}

TEST(RuleMatcher, ColoursEveryLanguageAsTheLibraryDoes) {
    const std::string directory = defaultSyntaxDataDirectory();
    const std::vector<std::string> lines = corpus();
    std::size_t languages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".lang") {
            continue;
        }
        const std::string language = entry.path().filename().string();
        srchilite::RegexRuleFactory factory;
        srchilite::LangDefManager definitions(&factory);
        srchilite::HighlightStatePtr mainState;
        try {
            mainState = definitions.getHighlightState(directory, language);
        } catch (const std::exception&) {
            continue; // a part of other languages, not a language of its own
        }
        ++languages;
        BothWays both(mainState);
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string difference = both.differenceOn(lines[index]);
            ASSERT_EQ(difference, "") << language << ", line " << index << ": " << lines[index];
        }
    }
    EXPECT_GT(languages, 50u) << "in " << directory;
}

} // namespace
} // namespace sourcepane
