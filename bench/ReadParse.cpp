// Reads and parses one file the way a source pane does, as a whole process to time beside grep.
//
//   read_parse FILE
//
// Opens FILE with io::SourceStream, reads it (maps a regular file) and parses it under the guard
// against a shrinking file with AnnotatedSource::parse, which keeps the procedures' bytes: the
// steps SourcePane::create takes through SourceStream::readWith before it makes a widget (keep
// them the same when that path changes), timed apart; the mapping is dropped at the end, as the
// pane drops it. Prints one JSON object: the milliseconds of each step, the bytes, the
// procedures and the complaints, or the error that stopped the read ("error": its errno text)
// with status 3.
#include "io/OsError.h"
#include "io/SourceStream.h"
#include "io/TruncationGuard.h"
#include "sourcepane/annotations/AnnotatedSource.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_parse FILE\n");
        return 2;
    }
    const auto started = Clock::now();
    std::optional<io::SourceStream> stream;
    io::FileBytes bytes;
    try {
        stream.emplace(io::SourceStream::open(argv[1]));
        bytes = stream->readAll();
    } catch (const io::OsError& error) {
        std::printf("{\"error\": \"%s\"}\n", std::strerror(error.errorNumber()));
        return 3;
    }
    const double readMilliseconds = millisecondsSince(started);
    const std::size_t byteCount = bytes.view().size();
    std::size_t complaints = 0;
    const auto parsing = Clock::now();
    const io::TruncationGuard guard(bytes);
    const auto source = sourcepane::AnnotatedSource::parse(
        bytes.view(), argv[1], [&complaints](std::string_view) { ++complaints; });
    const double parseMilliseconds = millisecondsSince(parsing);
    std::printf("{\"read_ms\": %.3f, \"parse_ms\": %.3f, \"bytes\": %zu, \"procedures\": %zu, "
                "\"complaints\": %zu}\n",
                readMilliseconds, parseMilliseconds, byteCount, source.procedureNames().size(),
                complaints);
    return 0;
}
