// Reading an opened source file into its annotated form, telling of what is wrong in it.
#pragma once

#include "AnnotatedSource.h"

#include "io/SourceStream.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace sourcepane {

// Reads the whole stream (io::SourceStream::readWith: mapped, read again should the file shrink
// meanwhile) and parses it. What is wrong in the file goes to `complain` one line at a time: first
// the notice of its bidirectional controls when it holds any (see
// AnnotatedSource::bidirectionalControlNotice, with the stream's name), where it cannot be lost
// among a hundred complaints, then the parser's complaints. Throws io::OsError when reading fails
// (a directory, say; ENOMEM when the procedures are too large to keep a copy of), before anything
// is complained about. Costs a read and a parse of the file.
AnnotatedSource readAnnotatedSource(io::SourceStream& stream, const ComplaintSink& complain);

// One file opened, read and parsed ahead of its pane, with what readAnnotatedSource would have
// said of it, kept to be said later, in order.
struct ReadFile {
    std::string name;                      // as given
    std::optional<AnnotatedSource> source; // nothing when `failure` says why
    std::vector<std::string> complaints;   // each line ending in "\n"
    std::exception_ptr failure;            // what opening or reading threw (io::OsError, mostly)
};

// Opens (see io::SourceStream::open, with `waiting`) and reads every file of `names` at once, a
// thread each besides the caller's, and gives them in the same order once all are done: so many
// files take about as long as the longest of them, where the cores allow. Each thread touches
// only its own file and result, and takes no lock of the program's; files that get no thread are
// read on the caller's. Never throws for a file; std::bad_alloc when there is no room for the
// results.
std::vector<ReadFile> readFilesTogether(const std::vector<std::string>& names, io::Waiting waiting);

} // namespace sourcepane
