// Reading and parsing a source file: the one route by which the pane and the exporter load files.
#include "SourceFile.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sourcepane {

AnnotatedSource readAnnotatedSource(io::SourceStream& stream, const ComplaintSink& complain) {
    // Read first: a failure here leaves nothing complained about.
    std::string bytes = stream.readAll();
    // The complaints wait until the notice, which needs the whole parse, is written.
    std::vector<std::string> complaints;
    AnnotatedSource source = AnnotatedSource::parse(
        std::move(bytes), [&complaints](std::string_view line) { complaints.emplace_back(line); });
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

} // namespace sourcepane
