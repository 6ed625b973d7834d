// The generated source files the benchmarks load: large and small C-like files with region tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// The procedure every large and small file holds, 1,000 lines long in a large file and 100
// lines long in a small one; the step benchmark walks it.
inline constexpr std::string_view longProcedureName = "LongProcedure";
// The procedures of the timer files: 201 and 51 regions, so that a Run right after the pick
// (which has already used the first region) shows 200 and 50 regions.
inline constexpr std::string_view timedProcedureName = "TimedProcedure";
inline constexpr std::string_view shortTimedProcedureName = "ShortTimedProcedure";

inline constexpr std::size_t largeFileLines = 1000000;
inline constexpr std::size_t largeFileProcedures = 10000;
inline constexpr std::size_t longProcedureLines = 1000;
inline constexpr std::size_t smallFileLines = 100;
// A region tag stands on every twentieth line of a procedure.
inline constexpr std::size_t linesPerRegionTag = 20;
inline constexpr std::size_t parserFileBytes = 100 * 1000 * 1000;

// Large file number `fileIndex` (0 to 3): exactly largeFileLines lines and largeFileProcedures
// procedures, LongProcedure in the middle. Procedure i is named "ProcedureNNNNN", except that
// file k names every procedure with i % 100 == k "FileKProcedureNNNNN": the four files share most
// of their names, and each lacks 400 of the 10,400 in the union, so the name check has real work.
std::string largeFile(std::size_t fileIndex);

// A 100-line file holding only a 100-line LongProcedure, tagged as in the large files.
std::string smallFile();

// TimedProcedure (201 one-line regions) and ShortTimedProcedure (51).
std::string timerFile();

// About `parserFileBytes` bytes of C-like lines with a region tag every 20 lines and a procedure
// every 2,000 lines: the same layout as the parser's own dense benchmark file.
std::string parserFile();

// Writes `text` to `path`; throws std::runtime_error when the file cannot be written.
void writeFile(const std::string& path, std::string_view text);

} // namespace bench
