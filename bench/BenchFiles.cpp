// Generators of the benchmark files: deterministic, so every run measures the same bytes.
#include "BenchFiles.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::string_view bodyLine = "    total = combine(total, values[index + 3], 12345);";
constexpr std::size_t longProcedureSlot = 5050;

std::string numbered(std::string_view prefix, std::size_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05zu", number);
    return std::string(prefix) + digits;
}

std::string procedureName(std::size_t fileIndex, std::size_t slot) {
    if (slot == longProcedureSlot) {
        return std::string(longProcedureName);
    }
    if (slot % 100 == fileIndex) {
        return numbered("File" + std::to_string(fileIndex) + "Procedure", slot);
    }
    return numbered("Procedure", slot);
}

// A procedure of `lines` lines (3 or more): a header that opens it, a body with a region tag on
// every twentieth line, a closing line.
void appendProcedure(std::string& file, const std::string& name, std::size_t lines) {
    file += "int ";
    file += name;
    file += "(const int* values, int count) { /* @proc ";
    file += name;
    file += " */\n";
    for (std::size_t line = 1; line + 1 < lines; ++line) {
        file += bodyLine;
        if (line % linesPerRegionTag == linesPerRegionTag / 2) {
            file += "  // @";
            file += std::to_string(line / linesPerRegionTag + 1);
        }
        file += '\n';
    }
    file += "} /* @endproc */\n";
}

void appendTimedProcedure(std::string& file, std::string_view name, std::size_t regions) {
    file += "void ";
    file += name;
    file += "(int* values) { /* @proc ";
    file += name;
    file += " */\n";
    for (std::size_t region = 1; region <= regions; ++region) {
        file += "    step(values, " + std::to_string(region) + ");  // @" + std::to_string(region) +
                "\n";
    }
    file += "} /* @endproc */\n";
}

} // namespace

std::string largeFile(std::size_t fileIndex) {
    std::string file;
    file.reserve(largeFileLines * (bodyLine.size() + 4));
    // The procedures other than the long one share the remaining lines as evenly as whole lines
    // allow (99 or 100 each), so the file has exactly largeFileLines lines.
    const std::size_t otherLines = largeFileLines - longProcedureLines;
    const std::size_t otherProcedures = largeFileProcedures - 1;
    std::size_t other = 0;
    for (std::size_t slot = 0; slot < largeFileProcedures; ++slot) {
        if (slot == longProcedureSlot) {
            appendProcedure(file, procedureName(fileIndex, slot), longProcedureLines);
            continue;
        }
        const std::size_t lines =
            (other + 1) * otherLines / otherProcedures - other * otherLines / otherProcedures;
        appendProcedure(file, procedureName(fileIndex, slot), lines);
        ++other;
    }
    return file;
}

std::string smallFile() {
    std::string file;
    appendProcedure(file, std::string(longProcedureName), smallFileLines);
    return file;
}

std::string timerFile() {
    std::string file;
    appendTimedProcedure(file, timedProcedureName, 201);
    appendTimedProcedure(file, shortTimedProcedureName, 51);
    return file;
}

std::string parserFile() {
    constexpr std::size_t linesPerTag = 20;
    constexpr std::size_t linesPerProcedure = 2000;
    std::string file;
    file.reserve(parserFileBytes + 200);
    for (std::size_t line = 0; file.size() < parserFileBytes; ++line) {
        if (line % linesPerProcedure == 0) {
            if (line != 0) {
                file += "/* @endproc */\n";
            }
            file += "/* @proc Procedure" + std::to_string(line) + " */\n";
        }
        file += bodyLine;
        if (line % linesPerTag == linesPerTag - 1) {
            file += "  // @" + std::to_string(line % 97);
        }
        file += '\n';
    }
    return file;
}

void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot create " + path);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace bench
