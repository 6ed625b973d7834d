// What a walk-through over several annotated files derives from them together: each step's
// caption and notes, and the names that differ only in case.
#pragma once

#include "AnnotatedSource.h"

#include <string>
#include <string_view>
#include <vector>

namespace sourcepane {

// One loaded file: its name as typed (on the command line) and what its parse found.
struct NamedSource {
    std::string_view fileName;
    const AnnotatedSource* source = nullptr; // never null
};

// The caption shown with region `region` of `procedure`: that of the first of `files` (in
// command-line order) that gives the region one; the others are ignored, as authors often caption
// one file only. Printable (see AnnotatedSource::captionOf); empty when no file has one. Linear
// in the files.
std::string_view captionOf(const std::vector<NamedSource>& files, std::string_view procedure,
                           RegionNumber region);

// A file's note for a step: the file's name as typed (to be written printable) and the note's
// text, printable (see AnnotatedSource::noteOf).
struct FileNote {
    std::string_view fileName;
    std::string_view text;
    bool operator==(const FileNote&) const = default;
};

// The presenter's notes for region `region` of `procedure`: unlike captions, every file's, in
// command-line order; none when no file has one. Linear in the files.
std::vector<FileNote> notesOf(const std::vector<NamedSource>& files, std::string_view procedure,
                              RegionNumber region);

// `caption` fit for a line that says other things too: whole when it has `longest` bytes or
// fewer, else cut at a UTF-8 character boundary at or before that and ended with "…".
std::string shortenedCaption(std::string_view caption, std::size_t longest);

// The name check's lines, "procedure annotation NAME not in file FILE\n", for each of `names` that
// a file lacks: file by file in the order given, the names in their order; NAME and FILE (the
// name as typed) written printable. All in one text, which the typescript takes in one go.
// Linear in the names and the files' procedures when `names` is sorted (as unionOfNames gives
// it), else a look-up of each name in each file.
std::string missingProcedureLines(const std::vector<NamedSource>& files,
                                  const std::vector<std::string>& names);
// The same for every name that any of `files` annotates, in the browser's order.
std::string missingProcedureLines(const std::vector<NamedSource>& files);

// Warnings, in the files' "FILE:LINE: " form, of captions and notes that no step shows as their
// author meant, for an author's check: file by file in the order given, ascending by line within
// each:
//   "FILE:LINE: warning: caption for region 7 of Partition, which no file tags\n"
//   "FILE:LINE: warning: note for region 7 of Partition, which no file tags\n"
//   "FILE:LINE: warning: caption for region 3 of Partition not shown: OTHER:LINE gives the one
//    shown\n"                                       (an earlier file's caption wins; see captionOf)
// Names written printable. Costs a pass over every procedure's tags, captions and notes.
std::vector<std::string> captionAndNoteWarnings(const std::vector<NamedSource>& files);

// One line for each pair of procedure names of `files` that differ only in ASCII case, naming
// both and the files that annotate each, in command-line order:
//   "warning: Swap (a.c) and swap (b.py, c.txt) differ only in case\n"
// The pairs in the names' byte order, the first name of each pair before the second; names and
// files written printable. Such names make two procedures, each missing from the other's files;
// the line says why. Costs a sort of all the names.
std::vector<std::string> namesDifferingOnlyInCase(const std::vector<NamedSource>& files);

} // namespace sourcepane
