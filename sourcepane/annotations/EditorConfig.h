// What a file's EditorConfig (its .editorconfig files) says that the panes and the export follow.
#pragma once

#include <string>
#include <vector>

namespace sourcepane {

// The properties read for one file.
struct EditorConfigSettings {
    // tab_width, else indent_size, as EditorConfig gives it for the file; empty when neither is
    // given (see TabStops.h for what is taken).
    std::string tabWidth;
    std::string indentSize;
    // palimbo_language: the language the file is coloured as ("javascript"), empty when none.
    std::string language;
};

// The properties for the file at `path` (relative to the working directory, or absolute), read
// through libeditorconfig: the .editorconfig files from the file's folder up to the root (or the
// one that says root = true), nearer ones winning. Values come as written, except that
// libeditorconfig lower-cases those of the properties it knows (not palimbo_language, whose case
// counts). One that cannot be read or parsed counts as none.
// Costs a few file reads on every call; safe to call from any thread.
EditorConfigSettings editorConfigFor(const std::string& path);

// The .editorconfig files whose change may change what EditorConfig says of the file at `path`:
// first the one in its own folder, whether it is there or not (one made there applies at once),
// then those that stand in the folders above, nearest first, up to and including the first that
// says root = true (at its top, before any section). In the form of `path`: relative to the
// working directory when `path` is, else absolute. Costs a look at each folder up to the root and
// a read of the start of each file found.
std::vector<std::string> editorConfigFilesFor(const std::string& path);

} // namespace sourcepane
