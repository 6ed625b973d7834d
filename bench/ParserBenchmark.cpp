// Benchmarks of the annotation parser against a plain line count, and of entering a procedure.
#include "sourcepane/annotations/AnnotatedSource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

using sourcepane::AnnotatedSource;

constexpr std::size_t largeFileBytes = 100 * 1000 * 1000;

enum class LineEnd { Newline, CarriageReturnNewline };

// A C-like file of about `bytes` bytes: a procedure every `linesPerProcedure` lines, a region
// tag every `linesPerTag` lines, plain code between.
std::string makeFile(std::size_t bytes, std::size_t linesPerTag, std::size_t linesPerProcedure,
                     LineEnd lineEnd) {
    // The ending is picked once and used for every line, markers included, so a file never mixes
    // the two kinds.
    const std::string_view end = lineEnd == LineEnd::Newline ? "\n" : "\r\n";
    std::string file;
    // The size is tested only between rounds, so the last round may run past `bytes`. One round
    // adds at most two markers and one tagged line, well under 200 bytes, so the string never has
    // to grow.
    file.reserve(bytes + 200);
    // `line` counts code lines only; the @proc and @endproc lines come on top of it.
    for (std::size_t line = 0; file.size() < bytes; ++line) {
        if (line % linesPerProcedure == 0) {
            if (line != 0) {
                file += "/* @endproc */";
                file += end;
            }
            file += "/* @proc Procedure" + std::to_string(line) + " */";
            file += end;
        }
        file += "    total = combine(total, values[index + 3], 12345);";
        if (line % linesPerTag == linesPerTag - 1) {
            file += "  // @" + std::to_string(line % 97);
        }
        file += end;
    }
    return file;
}

// A tag on every 20th line gives about 100 tags in each full procedure. The file is built on the
// first call, which the benchmarks make before their timing loop, and is then shared by every
// later run.
const std::string& denseFile() {
    static const std::string file = makeFile(largeFileBytes, 20, 2000, LineEnd::Newline);
    return file;
}

const std::string& sparseFile() {
    static const std::string file = makeFile(largeFileBytes, 200000, 1000000, LineEnd::Newline);
    return file;
}

// Same intervals as sparseFile. The size limit is in bytes, so the extra byte per line makes this
// file slightly shorter in lines.
const std::string& sparseCrlfFile() {
    static const std::string file =
        makeFile(largeFileBytes, 200000, 1000000, LineEnd::CarriageReturnNewline);
    return file;
}

void parse(benchmark::State& state, const std::string& file) {
    std::size_t procedures = 0;
    for (auto _ : state) {
        // Each round gives its string away to the parser, so it needs a fresh copy of the file;
        // the clock stands still while that copy is made.
        state.PauseTiming();
        std::string bytes = file;
        state.ResumeTiming();
        AnnotatedSource source = AnnotatedSource::parse(std::move(bytes), "bench", {});
        state.PauseTiming();
        procedures = source.procedureNames().size();
        benchmark::DoNotOptimize(procedures);
        // Replacing the result with an empty one frees the parsed data while the clock is stopped.
        // Left to the end of the loop body, that work would be timed.
        source = AnnotatedSource();
        state.ResumeTiming();
    }
    // Turns the time into bytes per second, so parsing and line counting can be compared directly
    // on the same file.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["procedures"] = static_cast<double>(procedures);
}

// The yardstick: count the lines with one memchr per line.
void memchrLineCount(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* position = file.data();
        const char* const end = file.data() + file.size();
        // After the last newline `position` equals `end`, so memchr searches zero bytes, returns
        // null and ends the loop. Searching for '\n' counts CRLF lines correctly too.
        while (const void* found = std::memchr(position, '\n', end - position)) {
            ++lines;
            position = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

// std::count, for comparison: the compiler vectorises it, but with wide counters.
void countLineCount(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        const auto lines = std::count(file.begin(), file.end(), '\n');
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_ParseDense(benchmark::State& state) {
    parse(state, denseFile());
}
void BM_MemchrLineCountDense(benchmark::State& state) {
    memchrLineCount(state, denseFile());
}
void BM_CountLineCountDense(benchmark::State& state) {
    countLineCount(state, denseFile());
}
void BM_ParseSparse(benchmark::State& state) {
    parse(state, sparseFile());
}
void BM_MemchrLineCountSparse(benchmark::State& state) {
    memchrLineCount(state, sparseFile());
}
void BM_CountLineCountSparse(benchmark::State& state) {
    countLineCount(state, sparseFile());
}
void BM_ParseSparseCrlf(benchmark::State& state) {
    parse(state, sparseCrlfFile());
}
void BM_MemchrLineCountSparseCrlf(benchmark::State& state) {
    memchrLineCount(state, sparseCrlfFile());
}

BENCHMARK(BM_ParseDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineCountDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineCountDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineCountSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineCountSparse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSparseCrlf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrLineCountSparseCrlf)->Unit(benchmark::kMillisecond);

// Entering a 1,000-line procedure in the middle of a 1,000,000-line file: the cost should follow
// the procedure, not the file.
void BM_ShownLinesOfAProcedureInALargeFile(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count; the file is built and parsed once, outside the timing loop.
    static const AnnotatedSource source = [] {
        std::string file;
        const std::string filler = "    total = combine(total, values[index + 3], 12345);\n";
        file.reserve(1000000 * filler.size() + 100000);
        // 499,500 lines on either side, two marker lines and 998 code lines make exactly
        // 1,000,000.
        for (std::size_t line = 0; line < 499500; ++line) {
            file += filler;
        }
        file += "/* @proc Middle */\n";
        for (std::size_t line = 0; line < 998; ++line) {
            file += "    total = combine(total, values[index + 3], 12345);";
            // Every fifth line is tagged, 200 of the 998, with numbers from 0 to 12.
            file += line % 5 == 0 ? "  // @" + std::to_string(line % 13) + "\n" : "\n";
        }
        file += "/* @endproc */\n";
        for (std::size_t line = 0; line < 499500; ++line) {
            file += filler;
        }
        return AnnotatedSource::parse(std::move(file), "bench", {});
    }();
    std::size_t shown = 0;
    for (auto _ : state) {
        // The name must match the @proc marker written above.
        const auto lines = source.shownLines("Middle");
        shown = lines.size();
        benchmark::DoNotOptimize(lines.data());
    }
    // Reported so that a reader can see that the timed call really returned the procedure's lines.
    state.counters["shownLines"] = static_cast<double>(shown);
}

BENCHMARK(BM_ShownLinesOfAProcedureInALargeFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
