// The generated source files the benchmarks load: C-like files with region tags, in two sizes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// How big the generated inputs are. `full` holds the sizes the performance goals name; `quick`
// about a tenth of them, for a run that takes a minute or two.
struct FileSizes {
    // The four large files: lines and procedures in each (10,000 of 1,000,000 lines; the long
    // procedure in the middle of them has longProcedureInLargeFile lines).
    std::size_t largeFileLines;
    std::size_t largeFileProcedures;
    // The procedures of the four files with disjoint names, all four together; and of the four
    // like them in wideLineFolder.
    std::size_t disjointProcedures;
    std::size_t wideLineProcedures;
    // The single long procedure of long-procedure.c and the huge one of huge-procedure.c.
    std::size_t longProcedureLines;
    std::size_t hugeProcedureLines;
    // The procedure of every-line-tagged.c, a region tag on every line.
    std::size_t everyLineTaggedLines;
    // The size of the big file with a few procedures, and of the parser's file.
    std::size_t bigFileBytes;
    std::size_t parserFileBytes;
};

inline constexpr FileSizes fullSizes{1000000,          10000,   100000,  4000,
                                     1000000,          5000000, 5000000, std::size_t{1} << 30,
                                     100 * 1000 * 1000};
inline constexpr FileSizes quickSizes{
    100000, 1000, 10000, 1000, 100000, 500000, 500000, std::size_t{256} << 20, 100 * 1000 * 1000};

// The procedure the step benchmark walks in the large and small files: 1,000 lines long in a
// large file and 100 lines long in a small one.
inline constexpr std::string_view longProcedureName = "LongProcedure";
inline constexpr std::size_t longProcedureInLargeFile = 1000;
inline constexpr std::size_t smallFileLines = 100;
// The huge procedure, and the short one beside it in long-procedure.c and huge-procedure.c, so
// that a probe can enter the long one from another procedure. "HugeProcedure" and
// "LongProcedure" sort before "ShortProcedure", so start-up enters the long one first.
inline constexpr std::string_view hugeProcedureName = "HugeProcedure";
inline constexpr std::string_view shortProcedureName = "ShortProcedure";
// The procedures of the timer files: 201, 51 and 6 regions, so that a Run right after the pick
// (which shows the first region) shows 200, 50 and 5 regions.
inline constexpr std::string_view timedProcedureName = "TimedProcedure";
inline constexpr std::string_view shortTimedProcedureName = "ShortTimedProcedure";
inline constexpr std::string_view briefTimedProcedureName = "BriefTimedProcedure";
// A folder inside the benchmark's folder whose 57-character name makes the typescript's "not in
// file" lines naming the files in it about 125 characters long, wider than the typescript (which
// scrolls sideways). Appending such lines costs far more than appending lines that fit, at
// least for names of 40 to 72 characters on the benchmark's display (see the README).
inline constexpr std::string_view wideLineFolder =
    "a-folder-with-a-long-name-like-those-in-deep-source-trees";
// Regions spread over many lines apart, whose headers name thousands of lines: in
// every-line-tagged.c one procedure of everyLineTaggedLines lines whose lines between its first
// and its last are tagged @1 to @9 in turn (region 1 is lines 2, 11, 20, ...), and in
// separate-regions.c one whose separateRegionCount regions hold separateRegionLines lines each,
// no two of them next to each other (tagged @1 to @10 in turn). Each file ends with
// ShortProcedure, to enter the other one from. every-line-untagged.c holds the same bytes as
// every-line-tagged.c with "#" for each tag's "@": what the tags cost is the difference.
inline constexpr std::string_view everyLineTaggedName = "EveryLineTagged";
inline constexpr std::size_t everyLineTaggedRegions = 9;
inline constexpr std::string_view separateRegionsName = "SeparateRegions";
inline constexpr std::size_t separateRegionCount = 10;
inline constexpr std::size_t separateRegionLines = 5000;
// A region tag stands on every twentieth line of a procedure.
inline constexpr std::size_t linesPerRegionTag = 20;
// The two typescript files hold this many procedures each, with disjoint names, so every
// Reparse (which checks the names as start-up does) writes twice as many lines.
inline constexpr std::size_t typescriptFileProcedures = 200;

// Writes every benchmark file into `directory` (see the README's performance section for the
// list); throws std::runtime_error when a file cannot be written. The files are the same bytes
// on every run.
void writeBenchFiles(const std::string& directory, const FileSizes& sizes);

} // namespace bench
