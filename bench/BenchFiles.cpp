// Generators of the benchmark files: deterministic, so every run measures the same bytes.
#include "BenchFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace bench {

namespace {

constexpr std::string_view bodyLine = "    total = combine(total, values[index + 3], 12345);";
// The huge procedure's lines are short, as in a generated table, so that its file stays below
// the size the program reads today and the cost per line shows.
constexpr std::string_view shortBodyLine = "    x = f(x, 12345);";
constexpr std::size_t longProcedureSlot = 5050;
constexpr std::size_t fileCount = 4;

// Writes one file through a temporary name and a rename, so a failed run leaves no half file
// that looks whole. Buffers its appends in memory up to a few MiB.
class FileWriter {
public:
    explicit FileWriter(std::string path)
        : path_(std::move(path)), partialPath_(path_ + ".partial"),
          out_(partialPath_, std::ios::binary | std::ios::trunc) {
        if (!out_) {
            throw std::runtime_error("cannot create " + partialPath_);
        }
        buffer_.reserve(bufferBytes + 4096);
    }

    void append(std::string_view text) {
        buffer_ += text;
        written_ += text.size();
        if (buffer_.size() >= bufferBytes) {
            drain();
        }
    }
    std::size_t written() const { return written_; }

    void finish() {
        drain();
        out_.close();
        if (!out_) {
            throw std::runtime_error("cannot write " + partialPath_);
        }
        std::error_code error;
        std::filesystem::rename(partialPath_, path_, error);
        if (error) {
            throw std::runtime_error("cannot rename " + partialPath_ + ": " + error.message());
        }
    }

private:
    static constexpr std::size_t bufferBytes = std::size_t{4} << 20;

    void drain() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        if (!out_) {
            throw std::runtime_error("cannot write " + partialPath_);
        }
        buffer_.clear();
    }

    std::string path_;
    std::string partialPath_;
    std::ofstream out_;
    std::string buffer_;
    std::size_t written_ = 0;
};

std::string numbered(std::string_view prefix, std::size_t number, int digits = 5) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*zu", digits, number);
    return std::string(prefix) + text;
}

// A procedure of `lines` lines (3 or more): a header that opens it, a body of `body` lines with
// a region tag on every twentieth line, a closing line.
void appendProcedure(FileWriter& file, std::string_view name, std::size_t lines,
                     std::string_view body = bodyLine) {
    file.append("int ");
    file.append(name);
    file.append("(const int* values, int count) { /* @proc ");
    file.append(name);
    file.append(" */\n");
    for (std::size_t line = 1; line + 1 < lines; ++line) {
        file.append(body);
        if (line % linesPerRegionTag == linesPerRegionTag / 2) {
            file.append("  // @" + std::to_string(line / linesPerRegionTag + 1));
        }
        file.append("\n");
    }
    file.append("} /* @endproc */\n");
}

void appendTimedProcedure(FileWriter& file, std::string_view name, std::size_t regions) {
    file.append("void ");
    file.append(name);
    file.append("(int* values) { /* @proc ");
    file.append(name);
    file.append(" */\n");
    for (std::size_t region = 1; region <= regions; ++region) {
        file.append("    step(values, " + std::to_string(region) + ");  // @" +
                    std::to_string(region) + "\n");
    }
    file.append("} /* @endproc */\n");
}

// Procedure i of large file k is named "ProcedureNNNNN", except that file k names every
// procedure with i % 100 == k "FileKProcedureNNNNN": the four files share most of their names,
// and each lacks 4% of the union, so the name check has real work. LongProcedure is in the
// middle (slot 5050, or the middle slot of a smaller file).
std::string largeProcedureName(std::size_t fileIndex, std::size_t slot, std::size_t longSlot) {
    if (slot == longSlot) {
        return std::string(longProcedureName);
    }
    if (slot % 100 == fileIndex) {
        return numbered("File" + std::to_string(fileIndex) + "Procedure", slot);
    }
    return numbered("Procedure", slot);
}

// Exactly sizes.largeFileLines lines in sizes.largeFileProcedures procedures.
void writeLargeFile(const std::string& path, std::size_t fileIndex, const FileSizes& sizes) {
    FileWriter file(path);
    const std::size_t procedures = sizes.largeFileProcedures;
    const std::size_t longSlot = std::min(longProcedureSlot, procedures / 2);
    // The procedures other than the long one share the remaining lines as evenly as whole lines
    // allow, so the file has exactly the lines asked for.
    const std::size_t otherLines = sizes.largeFileLines - longProcedureInLargeFile;
    const std::size_t otherProcedures = procedures - 1;
    std::size_t other = 0;
    for (std::size_t slot = 0; slot < procedures; ++slot) {
        const std::string name = largeProcedureName(fileIndex, slot, longSlot);
        if (slot == longSlot) {
            appendProcedure(file, name, longProcedureInLargeFile);
            continue;
        }
        const std::size_t lines =
            (other + 1) * otherLines / otherProcedures - other * otherLines / otherProcedures;
        appendProcedure(file, name, lines);
        ++other;
    }
    file.finish();
}

// `procedures` four-line procedures named "FileKProcedureNNNNNN": no two files share a name.
void writeDisjointFile(const std::string& path, std::size_t fileIndex, std::size_t procedures) {
    FileWriter file(path);
    const std::string prefix = "File" + std::to_string(fileIndex) + "Procedure";
    for (std::size_t index = 0; index < procedures; ++index) {
        appendProcedure(file, numbered(prefix, index, 6), 4);
    }
    file.finish();
}

// The same numbers on every run: a 64-bit mix (splitmix64) of a counter.
class Numbers {
public:
    std::uint64_t next() {
        std::uint64_t value = (state_ += 0x9e3779b97f4a7c15);
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9;
        value = (value ^ (value >> 27)) * 0x94d049bb133111eb;
        return value ^ (value >> 31);
    }
    // A number in [0, count).
    std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }
    template <typename Texts> std::string_view pick(const Texts& texts) {
        return texts[below(std::size(texts))];
    }

private:
    std::uint64_t state_ = 0;
};

constexpr std::string_view nameWords[] = {
    "count", "total", "index", "offset", "length", "buffer",   "value", "limit", "result", "cursor",
    "node",  "entry", "width", "height", "pivot",  "left",     "right", "key",   "slot",   "range",
    "block", "page",  "token", "state",  "depth",  "weight",   "score", "item",  "line",   "column",
    "bytes", "parts", "head",  "tail",   "next",   "previous", "start", "stop",  "step"};
constexpr std::string_view callWords[] = {
    "combine", "update", "measure", "lookup", "insert",    "remove", "split",  "merge",
    "scan",    "check",  "compare", "swap",   "encode",    "decode", "resize", "flush",
    "append",  "clamp",  "hash",    "visit",  "partition", "reduce", "expand", "collect"};
constexpr std::string_view typeWords[] = {"int",  "unsigned", "long",  "size_t",  "double",
                                          "char", "short",    "float", "int64_t", "uint32_t"};
constexpr std::string_view commentWords[] = {
    "the",     "next",    "part",  "keeps", "what",  "was",   "read", "before",
    "so",      "a",       "later", "pass",  "can",   "skip",  "it",   "when",
    "nothing", "changed", "every", "value", "here",  "fits",  "in",   "one",
    "word",    "and",     "the",   "loop",  "stops", "early", "once", "full"};
constexpr std::string_view operators[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>"};
constexpr std::string_view comparisons[] = {"<", "<=", ">", ">=", "==", "!="};

// Varied C, as a long generated or hand-written function is: different names, numbers, nesting,
// comments (some over several lines), strings and characters, preprocessor lines; hardly a line
// repeats but "}" and the like. Never an "@", so no line holds a mark but the tags put there.
class VariedCode {
public:
    // The next line, without its line end.
    std::string line() {
        if (commentLinesLeft_ > 0) {
            return commentLine();
        }
        const std::size_t kind = numbers_.below(100);
        if (depth_ > 1 && (kind < 12 || depth_ > 6)) {
            if (numbers_.below(8) == 0) {
                return std::string(4 * (depth_ - 1), ' ') + "} else {";
            }
            --depth_;
            return indent() + "}";
        }
        if (kind < 24) {
            return opening();
        }
        if (kind < 32) {
            commentLinesLeft_ = 1 + numbers_.below(4);
            return indent() + "/* " + words(3 + numbers_.below(6));
        }
        if (kind < 40) {
            return indent() + "// " + words(3 + numbers_.below(8)) + " " +
                   std::to_string(numbers_.below(100000));
        }
        if (kind < 50) {
            return indent() + std::string(numbers_.pick(callWords)) + "(\"" + stringText() +
                   "\", " + name() + ", " + name() + ");";
        }
        if (kind < 53) {
            if (numbers_.below(3) == 0) {
                return indent() + "case " + std::to_string(numbers_.below(256)) + ":";
            }
            return "#define " + upperName() + " " + std::to_string(numbers_.below(4096));
        }
        if (kind < 62) {
            return indent() + std::string(numbers_.pick(typeWords)) + " " + name() + " = " +
                   expression() + ";";
        }
        if (kind < 66) {
            return indent() + "return " + expression() + ";";
        }
        if (kind < 70) {
            return indent() + name() + " = '" + characterText() + "';" +
                   (numbers_.below(2) == 0 ? "  /* " + words(2) + " */" : "");
        }
        return indent() + name() + " " + std::string(numbers_.pick(operators)) + "= " +
               expression() + ";";
    }

    // Lines that close whatever is still open, so the procedure ends at the top level.
    std::string closing() {
        std::string lines;
        if (commentLinesLeft_ > 0) {
            lines += "     */\n";
            commentLinesLeft_ = 0;
        }
        while (depth_ > 1) {
            --depth_;
            lines += indent() + "}\n";
        }
        return lines;
    }

private:
    std::string indent() const { return std::string(4 * depth_, ' '); }

    std::string name() {
        return std::string(numbers_.pick(nameWords)) + "_" + std::to_string(numbers_.below(600));
    }

    std::string upperName() {
        std::string text(numbers_.pick(nameWords));
        for (char& letter : text) {
            letter = static_cast<char>(letter - 'a' + 'A');
        }
        return "USE_" + text + "_" + std::to_string(numbers_.below(100));
    }

    std::string number() {
        switch (numbers_.below(5)) {
        case 0:
            return "0x" + hex(numbers_.below(65536));
        case 1:
            return std::to_string(numbers_.below(1000)) + "." +
                   std::to_string(numbers_.below(100)) + "e-" +
                   std::to_string(1 + numbers_.below(9));
        default:
            return std::to_string(numbers_.below(100000));
        }
    }

    static std::string hex(std::size_t value) {
        char text[24];
        std::snprintf(text, sizeof text, "%zx", value);
        return text;
    }

    std::string operand() {
        switch (numbers_.below(4)) {
        case 0:
            return number();
        case 1:
            return name() + "[" + name() + " + " + std::to_string(numbers_.below(64)) + "]";
        case 2:
            return std::string(numbers_.pick(callWords)) + "(" + name() + ", " + number() + ")";
        default:
            return name();
        }
    }

    std::string expression() {
        std::string text = operand();
        for (std::size_t terms = numbers_.below(3); terms > 0; --terms) {
            text += " " + std::string(numbers_.pick(operators)) + " " + operand();
        }
        return text;
    }

    std::string condition() {
        return name() + " " + std::string(numbers_.pick(comparisons)) + " " + operand();
    }

    std::string opening() {
        std::string text = indent();
        switch (numbers_.below(5)) {
        case 0:
            text += "for (" + std::string(numbers_.pick(typeWords)) + " " + name() + " = 0; " +
                    condition() + "; ++" + name() + ") {";
            break;
        case 1:
            text += "while (" + condition() + ") {";
            break;
        case 2:
            text += "switch (" + name() + ") {";
            break;
        default:
            text +=
                "if (" + condition() + (numbers_.below(3) == 0 ? " && " + condition() : "") + ") {";
        }
        ++depth_;
        return text;
    }

    std::string words(std::size_t count) {
        std::string text;
        for (std::size_t index = 0; index < count; ++index) {
            text += (index > 0 ? " " : "") + std::string(numbers_.pick(commentWords));
        }
        return text;
    }

    std::string commentLine() {
        --commentLinesLeft_;
        if (commentLinesLeft_ == 0) {
            return indent() + " * " + words(2 + numbers_.below(5)) + " */";
        }
        return indent() + " * " + words(4 + numbers_.below(8)) + " " +
               std::to_string(numbers_.below(1000));
    }

    std::string stringText() {
        std::string text = words(1 + numbers_.below(4));
        switch (numbers_.below(4)) {
        case 0:
            return text + " %d of %s\\n";
        case 1:
            return text + ": \\\"" + std::to_string(numbers_.below(1000)) + "\\\"";
        default:
            return text;
        }
    }

    std::string characterText() {
        constexpr std::string_view escapes[] = {"\\n", "\\t", "\\0", "\\\\", "\\'"};
        if (numbers_.below(3) == 0) {
            return std::string(numbers_.pick(escapes));
        }
        return std::string(1, static_cast<char>('a' + numbers_.below(26)));
    }

    Numbers numbers_;
    std::size_t depth_ = 1;
    std::size_t commentLinesLeft_ = 0;
};

// A procedure of `lines` lines (3 or more) of varied code (see VariedCode), with a region tag on
// every twentieth line as appendProcedure puts them.
void appendVariedProcedure(FileWriter& file, std::string_view name, std::size_t lines) {
    file.append("int ");
    file.append(name);
    file.append("(const int* values, int count) { /* @proc ");
    file.append(name);
    file.append(" */\n");
    VariedCode code;
    // The lines that close what is open at the end count too.
    constexpr std::size_t closingRoom = 16;
    for (std::size_t line = 1; line + 1 < lines; ++line) {
        if (line + 1 + closingRoom == lines) {
            const std::string closing = code.closing();
            file.append(closing);
            line += static_cast<std::size_t>(std::count(closing.begin(), closing.end(), '\n'));
            for (; line + 1 < lines; ++line) {
                file.append("    ;\n");
            }
            break;
        }
        file.append(code.line());
        if (line % linesPerRegionTag == linesPerRegionTag / 2) {
            file.append("  // @" + std::to_string(line / linesPerRegionTag + 1));
        }
        file.append("\n");
    }
    file.append("} /* @endproc */\n");
}

// The long (or huge) procedure first, then a short one to enter it from.
void writeLongProcedureFile(const std::string& path, std::string_view name, std::size_t lines,
                            std::string_view body) {
    FileWriter file(path);
    appendProcedure(file, name, lines, body);
    appendProcedure(file, shortProcedureName, 30);
    file.finish();
}

// The same with varied code (see VariedCode) in the long procedure: what an export colours.
void writeVariedProcedureFile(const std::string& path, std::string_view name, std::size_t lines) {
    FileWriter file(path);
    appendVariedProcedure(file, name, lines);
    appendProcedure(file, shortProcedureName, 30);
    file.finish();
}

// A procedure of `lines` lines (3 or more) whose every line between the first and the last is
// tagged with one of `regions` regions in turn, from @1; then ShortProcedure. Region r is every
// regions-th line from line r + 1: lines apart, each a run of its own in a header. With a
// `tagMark` other than "@" the same bytes hold no tag at all.
void writeEveryLineTaggedFile(const std::string& path, std::string_view name, std::size_t lines,
                              std::size_t regions, std::string_view tagMark = "@") {
    FileWriter file(path);
    file.append("int ");
    file.append(name);
    file.append("(int x) { /* @proc ");
    file.append(name);
    file.append(" */\n");
    for (std::size_t line = 0; line + 2 < lines; ++line) {
        file.append(shortBodyLine);
        file.append("  // ");
        file.append(tagMark);
        file.append(std::to_string(line % regions + 1) + "\n");
    }
    file.append("} /* @endproc */\n");
    appendProcedure(file, shortProcedureName, 30);
    file.finish();
}

// `bytes` bytes (to within a line) of untagged code with four 100-line procedures: at the start,
// at a third, at two thirds and at the end. Entering one costs little; reading the file is all.
void writeBigFile(const std::string& path, std::size_t bytes) {
    FileWriter file(path);
    constexpr std::size_t procedureCount = 4;
    const std::string filler = std::string(bodyLine) + "\n";
    for (std::size_t index = 0; index < procedureCount; ++index) {
        appendProcedure(file, numbered("BigFileProcedure", index, 1), 100);
        const std::size_t until = bytes / (procedureCount - 1) * (index + 1);
        while (index + 1 < procedureCount && file.written() + filler.size() < until) {
            file.append(filler);
        }
    }
    file.finish();
}

// `lines` lines (to within a procedure) of untagged code with ten 40-line procedures spread
// evenly through it, the same names in each of the four files: what the export of a few small
// procedures from files of a million lines costs, beside the same procedures alone (`lines` 0).
void writeSparseFile(const std::string& path, std::size_t lines) {
    FileWriter file(path);
    constexpr std::size_t procedureCount = 10;
    constexpr std::size_t procedureLines = 40;
    const std::string filler = std::string(bodyLine) + "\n";
    const std::size_t fillerLines =
        lines > procedureCount * procedureLines ? lines / procedureCount - procedureLines : 0;
    for (std::size_t index = 0; index < procedureCount; ++index) {
        for (std::size_t line = 0; line < fillerLines; ++line) {
            file.append(filler);
        }
        appendProcedure(file, numbered("SparseProcedure", index, 2), procedureLines);
    }
    file.finish();
}

// About `bytes` bytes of C-like lines with a region tag every 20 lines and a procedure every
// 2,000 lines: the layout of the parser's own dense benchmark file.
void writeParserFile(const std::string& path, std::size_t bytes) {
    constexpr std::size_t linesPerTag = 20;
    constexpr std::size_t linesPerProcedure = 2000;
    FileWriter file(path);
    for (std::size_t line = 0; file.written() < bytes; ++line) {
        if (line % linesPerProcedure == 0) {
            if (line != 0) {
                file.append("/* @endproc */\n");
            }
            file.append("/* @proc Procedure" + std::to_string(line) + " */\n");
        }
        file.append(bodyLine);
        if (line % linesPerTag == linesPerTag - 1) {
            file.append("  // @" + std::to_string(line % 97));
        }
        file.append("\n");
    }
    file.finish();
}

} // namespace

void writeBenchFiles(const std::string& directory, const FileSizes& sizes) {
    const auto in = [&directory](const std::string& name) { return directory + "/" + name; };
    std::error_code error;
    std::filesystem::create_directory(in(std::string(wideLineFolder)), error);
    if (error) {
        throw std::runtime_error("cannot create " + in(std::string(wideLineFolder)) + ": " +
                                 error.message());
    }
    for (std::size_t index = 0; index < fileCount; ++index) {
        const std::string suffix = std::to_string(index) + ".c";
        writeLargeFile(in("large-" + suffix), index, sizes);
        writeSparseFile(in("sparse-" + suffix), sizes.largeFileLines);
        writeSparseFile(in("procedures-alone-" + suffix), 0);
        writeDisjointFile(in("disjoint-" + suffix), index, sizes.disjointProcedures / fileCount);
        writeDisjointFile(in(std::string(wideLineFolder) + "/disjoint-" + suffix), index,
                          sizes.wideLineProcedures / fileCount);

        FileWriter small(in("small-" + suffix));
        appendProcedure(small, longProcedureName, smallFileLines);
        small.finish();

        FileWriter timer(in("timer-" + suffix));
        appendTimedProcedure(timer, timedProcedureName, 201);
        appendTimedProcedure(timer, shortTimedProcedureName, 51);
        appendTimedProcedure(timer, briefTimedProcedureName, 6);
        timer.finish();
    }
    for (std::size_t index = 0; index < 2; ++index) {
        writeDisjointFile(in("typescript-" + std::to_string(index) + ".c"), index,
                          typescriptFileProcedures);
    }
    writeLongProcedureFile(in("long-procedure.c"), longProcedureName, sizes.longProcedureLines,
                           bodyLine);
    // What an export colours: as long, hardly a line alike (a repeated line is coloured once).
    writeVariedProcedureFile(in("varied-procedure.c"), longProcedureName, sizes.longProcedureLines);
    writeLongProcedureFile(in("huge-procedure.c"), hugeProcedureName, sizes.hugeProcedureLines,
                           shortBodyLine);
    writeEveryLineTaggedFile(in("every-line-tagged.c"), everyLineTaggedName,
                             sizes.everyLineTaggedLines, everyLineTaggedRegions);
    writeEveryLineTaggedFile(in("every-line-untagged.c"), everyLineTaggedName,
                             sizes.everyLineTaggedLines, everyLineTaggedRegions, "#");
    writeEveryLineTaggedFile(in("separate-regions.c"), separateRegionsName,
                             separateRegionCount * separateRegionLines + 2, separateRegionCount);
    writeBigFile(in("big.c"), sizes.bigFileBytes);
    writeParserFile(in("parser.txt"), sizes.parserFileBytes);
}

} // namespace bench
