// Reading an opened source file into its annotated form, telling of what is wrong in it.
#pragma once

#include "AnnotatedSource.h"

#include "io/SourceStream.h"

namespace sourcepane {

// Reads the whole stream (io::SourceStream::readWith: mapped, read again should the file shrink
// meanwhile) and parses it. What is wrong in the file goes to `complain` one line at a time: first
// the notice of its bidirectional controls when it holds any (see
// AnnotatedSource::bidirectionalControlNotice, with the stream's name), where it cannot be lost
// among a hundred complaints, then the parser's complaints. Throws io::OsError when reading fails
// (a directory, say; ENOMEM when the procedures are too large to keep a copy of), before anything
// is complained about. Costs a read and a parse of the file.
AnnotatedSource readAnnotatedSource(io::SourceStream& stream, const ComplaintSink& complain);

} // namespace sourcepane
