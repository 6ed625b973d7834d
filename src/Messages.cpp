// The program's messages: names written printable, to standard error or the typescript.
#include "Messages.h"

#include "AppState.h"

#include "sourcepane/annotations/PrintableText.h"

#include <algorithm>
#include <cstdio>

namespace palimbo {

namespace {

// Only WriteToTypescript reads this, and ReportNotKept through it; the other functions here work
// without the program's state.
AppState& state = State();

} // namespace

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> texts) {
    std::string result;
    std::size_t size = pattern.size();
    for (const std::string_view text : texts) {
        // The sum is only a first guess at the length: the string still grows if the printable
        // form of a text is longer.
        size += text.size();
    }
    result.reserve(size);
    auto next = texts.begin();
    std::size_t run = 0; // where the pattern's text since the last placeholder begins
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        // Once the texts run out, a further "%s" is copied as it stands; texts left over are
        // ignored.
        const bool isPlaceholder = pattern[index] == '%' && index + 1 < pattern.size() &&
                                   pattern[index + 1] == 's' && next != texts.end();
        if (isPlaceholder) {
            result.append(pattern.substr(run, index - run));
            // The inserted text is never scanned again, so a "%s" within a name stays literal.
            sourcepane::appendPrintable(result, *next++);
            // Steps over the "s": in "a %s b" the placeholder is at 2, index becomes 3 and run 4,
            // where the loop goes on.
            ++index;
            run = index + 1;
        }
    }
    result.append(pattern.substr(std::min(run, pattern.size())));
    return result;
}

void WriteToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

std::string OnOneLine(std::string_view text) {
    std::string line(text);
    // Bytes are replaced one for one, so "\r\n" becomes two spaces.
    std::replace_if(
        line.begin(), line.end(), [](char byte) { return byte == '\n' || byte == '\r'; }, ' ');
    return line;
}

void WriteToTypescript(std::string_view text) {
    state.typescript->putText(text);
}

void ReportNotKept(std::string_view what, const toolkit::SettingsError& error) {
    WriteToTypescript(Format("*** %s is used but not kept: %s\n", {what, OnOneLine(error.what())}));
}

void KeepOrSayWhyNot(std::string_view what, const std::function<void()>& keep) {
    try {
        // Only a SettingsError ends here; any other exception from `keep` goes on to the caller.
        keep();
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept(what, error);
    }
}

} // namespace palimbo
