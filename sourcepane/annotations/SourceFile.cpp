// Reading and parsing a source file: the one route by which the pane and the exporter load files.
#include "SourceFile.h"

#include "HelperThreads.h"

#include "io/OsError.h"

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sourcepane {

AnnotatedSource readAnnotatedSource(io::SourceStream& stream, const ComplaintSink& complain) {
    // The complaints wait until the notice, which needs the whole parse, is written. The parse
    // keeps what a pane can show, so the file may change on disk from here on unnoticed.
    std::vector<std::string> complaints;
    AnnotatedSource source;
    try {
        source = stream.readWith([&complaints, &stream](std::string_view bytes) {
            // A read thrown away (the file shrank meanwhile) leaves no complaint behind.
            complaints.clear();
            return AnnotatedSource::parse(
                bytes, stream.name(),
                [&complaints](std::string_view line) { complaints.emplace_back(line); });
        });
    } catch (const std::bad_alloc&) {
        // Procedures too large to keep a copy of: the file cannot be loaded, like one that
        // cannot be read.
        throw io::OsError(ENOMEM, stream.name());
    }
    if (!complain) {
        return source;
    }
    if (const std::string notice = source.bidirectionalControlNotice(stream.name());
        !notice.empty()) {
        complain(notice);
    }
    for (const std::string& line : complaints) {
        complain(line);
    }
    return source;
}

std::vector<ReadFile> readFilesTogether(const std::vector<std::string>& names,
                                        io::Waiting waiting) {
    std::vector<ReadFile> files(names.size());
    const auto read = [&](std::size_t index) {
        ReadFile& file = files[index];
        file.name = names[index];
        try {
            io::SourceStream stream = io::SourceStream::open(file.name, waiting);
            file.source = readAnnotatedSource(
                stream, [&file](std::string_view line) { file.complaints.emplace_back(line); });
        } catch (...) {
            file.source.reset();
            file.complaints.clear();
            file.failure = std::current_exception();
        }
    };
    if (names.empty()) {
        return files;
    }
    // One part a file, the first on the caller's thread: each thread touches only its own file.
    runInParts(static_cast<unsigned>(names.size()),
               [&read](unsigned index) { read(static_cast<std::size_t>(index)); });
    return files;
}

} // namespace sourcepane
