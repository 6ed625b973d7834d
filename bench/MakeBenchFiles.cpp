// Writes the generated benchmark files into a directory: bench_files DIRECTORY [--quick].
// Prints the sizes it used as one JSON object, so bench/run labels its rows with them.
#include "BenchFiles.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

// Exit status is 2 for a bad command line, 1 when writing throws and 0 otherwise. Errors go to
// standard error and the JSON is printed only after the writing returns, so a failed run leaves
// standard output empty.
int main(int argc, char** argv) {
    // The count is tested first because argv[2] is null when only DIRECTORY is given. With "out
    // --fast" argc is 3 but quick stays false, so the usage message follows.
    const bool quick = argc == 3 && std::strcmp(argv[2], "--quick") == 0;
    if (argc != 2 && !quick) {
        std::fprintf(stderr, "usage: bench_files DIRECTORY [--quick]\n");
        return 2;
    }
    const bench::FileSizes& sizes = quick ? bench::quickSizes : bench::fullSizes;
    try {
        bench::writeBenchFiles(argv[1], sizes);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_files: %s\n", error.what());
        return 1;
    }
    // Arguments must match the keys in order. The folder is printed unescaped through %s, so it
    // must be null-terminated and free of quotes and backslashes.
    std::printf("{\"large_lines\": %zu, \"large_procedures\": %zu, \"disjoint\": %zu, "
                "\"wide_lines\": %zu, \"long_lines\": %zu, \"huge_lines\": %zu, "
                "\"every_line_tagged_lines\": %zu, \"every_line_tagged_regions\": %zu, "
                "\"separate_regions\": %zu, \"separate_region_lines\": %zu, "
                "\"typescript_procedures\": %zu, \"wide_line_folder\": \"%s\"}\n",
                sizes.largeFileLines, sizes.largeFileProcedures, sizes.disjointProcedures,
                sizes.wideLineProcedures, sizes.longProcedureLines, sizes.hugeProcedureLines,
                sizes.everyLineTaggedLines, bench::everyLineTaggedRegions,
                bench::separateRegionCount, bench::separateRegionLines,
                bench::typescriptFileProcedures, bench::wideLineFolder.data());
    return 0;
}
