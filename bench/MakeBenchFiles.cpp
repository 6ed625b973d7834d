// Writes the generated benchmark files into a directory: bench_files DIRECTORY.
#include "BenchFiles.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_files DIRECTORY\n");
        return 2;
    }
    const std::string directory = argv[1];
    try {
        for (std::size_t index = 0; index < 4; ++index) {
            const std::string suffix = std::to_string(index) + ".c";
            bench::writeFile(directory + "/large-" + suffix, bench::largeFile(index));
            bench::writeFile(directory + "/small-" + suffix, bench::smallFile());
            bench::writeFile(directory + "/timer-" + suffix, bench::timerFile());
        }
        bench::writeFile(directory + "/parser.txt", bench::parserFile());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_files: %s\n", error.what());
        return 1;
    }
    return 0;
}
