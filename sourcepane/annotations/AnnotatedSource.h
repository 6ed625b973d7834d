// The parsed form of an annotated source file: its procedures, their regions and shown lines.
//
// Annotation syntax. Marks are words that start with "@", written inside the file's own comments
// (or straight into a plain-text file); the parser never needs to know the language.
//
//   @proc NAME   opens procedure NAME.
//   @nested NAME opens procedure NAME inside the open one, which goes on around it.
//   @endproc     closes the innermost open procedure. A new "@proc NAME", or the end of the file,
//                closes every open procedure.
//   @N           a region tag: the line it stands on belongs to region N of the open procedure.
//                Several numbers may share one tag ("@2,5") or stand as separate tags ("@2 @5").
//   @caption N TEXT
//                gives region N of the open procedure a caption: TEXT is the rest of the comment
//                the mark stands in (up to its closer) or of the line, blanks around it dropped,
//                and no marks are read in it. Several captions of one N in a procedure join, in
//                file order, with one space. A caption is no region tag: its line stays out of
//                region N.
//   @note N TEXT the presenter's note for region N of the open procedure, read as a caption is.
//   @hide ... @endhide
//                the lines from the "@hide" line through the "@endhide" line are left out of the
//                open procedure's view, which shows one line in their place saying how many
//                (see ProcedureLines.h); the file keeps them.
//
// The details:
// - A mark starts at an "@" at the start of the file or of a line, or after a byte that is not an
//   ASCII letter, digit or "_": "user@3com.example" holds no mark, while in "@@1" the second "@"
//   starts the tag "@1" (the first "@" stays in the text).
// - Blanks are space and tab. Lines end with "\n", "\r\n" or a lone "\r"; the last line needs no
//   line end.
// - A mark word ends at a blank, a line end, the end of the file or a comment closer glued to it
//   ("*/", "*)", "}", "-->"); a region tag may also end at ",". Anything else glued on makes the
//   word plain text: "@procX", "@endprocX", "@12abc", "@1." and "@Proc" are not marks.
// - NAME is the run of bytes up to the next blank or line end after the blank(s) that follow
//   "@proc", less one comment closer glued to its end ("{@proc Swap}" names "Swap"). Names are
//   8-bit texts compared byte for byte; case counts.
// - A region tag is digits, optionally followed by "," and more digits, and so on ("@2,5,7");
//   commas glued to a tag belong to it. Leading zeros are allowed ("@07" is region 7). A number
//   above 2147483647 is complained about and ignored.
// - Marks are read left to right: a tag counts for the procedure open at that point of the line.
//   A tag after "@endproc" on the same line is outside any procedure.
// - A procedure runs from the start of its "@proc" (or "@nested") line through the end of its
//   "@endproc" line (or to the line before the next "@proc", or to the end of the file). A line
//   holding both an "@endproc" and a later "@proc" or "@nested" belongs to the new procedure.
// - A nested procedure's lines are its own and also its outer procedure's: entering the outer
//   shows them all, the nested one's marks taken out and its tags, captions, notes and lines left
//   out counting only for the nested one. Nesting may go any depth. "@nested" outside any
//   procedure is complained about and ignored.
// - Lines left out belong to the innermost procedure open at the "@hide". A region tag of that
//   procedure inside them (on the "@hide" and "@endhide" lines too) is complained about and
//   ignored, and gives nothing to a later line. "@endproc" ends lines left out with a warning;
//   a "@proc" or the end of the file ends them with the procedure, also with a warning.
// - A name annotated a second time in one file: the first procedure is kept; the second "@proc"
//   closes the open procedure, and its lines, up to its "@endproc", the next "@proc" or the end of
//   the file, belong to no procedure (their tags are ignored without further complaint).
// - "@proc" without a name is complained about and ignored; it neither opens nor closes anything.
//
// Shown lines. Entering a procedure shows its lines with every mark removed; a comment that held
// only marks is removed with them, delimiters and all: "/* */", "/** */", "/*! */", "(* *)",
// "{ }", "{- -}", "<!-- -->", "<%-- --%>", Lua's "--[[ ]]" and "--[==[ ]==]" (any level), and
// comments to the end of the line opened by "//", "//!", "#", ";", "%" or "--" (a run of these,
// such as ";;" or "///", counts as one; "#", ";", "%" and "--" must stand after a blank or at the
// start of the line, so "i-- @1" keeps its "--" and "x = 1; @1" its ";"). A comment that still
// holds other text keeps it. Trailing blanks left on a line that held marks are trimmed; a line
// that held marks and is left empty is not shown, and its region tags belong to the next shown line
// of the procedure (dropped if there is none). A line without marks is shown exactly as in the
// file, blank or not, except that a bidirectional control is written as "\u{202E}" (see
// PrintableText.h), so no line reads differently from what it is. A shown line longer than
// shownLineCutBytes is cut at a UTF-8 character boundary at or before that length and
// shownLineCutMark is appended. procedureText() keeps each procedure's bytes as they are, and
// names keep every byte.
//
// Complaints. Each problem found is one line, ending in "\n", beginning "FILE:LINE: " when it
// concerns one line (LINE counted from 1), else "FILE: ", FILE being the file's name as given to
// parse(), written printable. A warning tells of an "@" that looks meant as a mark but is none,
// and changes nothing that loads:
// clang-format off
//   FILE:N: @proc without a procedure name; ignored
//   FILE:N: procedure NAME annotated a second time (first at line M); this one and its lines ignored
//   FILE:N: region tag @T outside any procedure; ignored
//   FILE:N: @endproc with no open procedure; ignored
//   FILE:N: region number R is above 2147483647; ignored
//   FILE:N: @caption without a region number; ignored     also "@note without ..."
//   FILE:N: caption for region R outside any procedure; ignored     also "note for region ..."
//   FILE:N: @nested without a procedure name; ignored
//   FILE:N: @nested NAME outside any procedure; ignored
//   FILE:N: @hide outside any procedure; ignored
//   FILE:N: @hide inside lines already left out by the @hide of line M; ignored
//   FILE:N: @endhide with no open @hide; ignored
//   FILE:N: region tag @T inside lines left out by @hide; ignored
//   FILE:N: warning: @endproc ends the lines left out by the @hide of line M
//   FILE:M: warning: @hide without @endhide leaves out the rest of procedure NAME (lines M to N)
//                                                    at a "@proc" or the end of the file
//   FILE:N: the file holds NUL bytes (the first is here); they are shown as they are
//   FILE:N: warning: "@2." is not a region tag (write "@2")      also "@3:", and "@ 4" (write "@4"),
//                                                                 inside a procedure
//   FILE:N: warning: "@Proc" is not a mark (write "@proc")       also "@ENDPROC", "@Caption",
//                                                                 "@Hide", "@endHide", "@Nested",
//                                                                 "@Note"...
//   FILE: the file annotates no procedure (no "@proc NAME"); there is nothing to enter
//   FILE: ... and K more complaints about this file not shown
// clang-format on
// Only the first maxComplaintsPerFile are written, followed by the summary line. Names and tags
// are written printable (control characters as "\x1b", bidirectional controls as "\u{202E}"; see
// PrintableText.h) and long ones shortened, so a line of complaint never breaks or reorders.
// Whoever knows the file's name tells of its bidirectional controls (bidirectionalControlNotice).
#pragma once

#include "ProcedureLines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sourcepane {

// Complaints written about one file before the summary line.
inline constexpr std::size_t maxComplaintsPerFile = 100;

// Receives complaints about a file, one line at a time, each ending in "\n".
using ComplaintSink = std::function<void(std::string_view line)>;

// How parse() reads a file: all ways give the same result.
enum class Scanning {
    Automatic, // InParts for a large file on a machine with two cores or more
    OneThread, // one pass on the caller's thread
    // The file cut at line ends into parts read side by side on several threads, then joined in
    // file order; any file, however small, into many parts, so that tests meet many seams.
    InParts,
};

// An annotated file: the bytes of its procedures, copied out of the file, and a small index of
// them and their region tags. Immutable once parsed; safe to read from several threads.
class AnnotatedSource {
public:
    // Parses `bytes` in one pass: memchr to each "@", a window of 64 KiB at a time, and the line
    // ends before it counted with vectors (see LineScan.h) while the window is still in the
    // processor's cache, so a file is read from memory once. A file of 16 MiB or more is first
    // cut at line ends into parts read the same way on up to 8 threads (one per core), each
    // gathering the line ends and region tags of its stretches between other marks; the pass then
    // takes each stretch whole and reads only the marks between them, so a file tagged on every
    // line costs the pass a few nanoseconds a tag. Reads no byte outside `bytes`.
    // Keeps, per procedure, its name, first line, tags and a copy of its bytes (8 MiB or more of
    // them are copied on up to 8 threads: about 0.15 ms a megabyte); the rest of the file is read
    // once, here, and never again, so `bytes` may be dropped (or be a mapping that changes) as
    // soon as this returns. No per-line index.
    // Complaints go to `complain` as described above. Never fails: whatever can be loaded is
    // loaded (memory aside: std::bad_alloc). An empty `complain` drops the complaints.
    // `scanning` chooses the way of reading, for tests: every way gives the same result.
    // `fileName`, the file's name as typed, begins every complaint.
    static AnnotatedSource parse(std::string_view bytes, std::string_view fileName,
                                 const ComplaintSink& complain,
                                 Scanning scanning = Scanning::Automatic);

    AnnotatedSource() = default;

    // The procedure names in file order, each once (a second annotation of a name is ignored).
    std::vector<std::string> procedureNames() const;
    // How many there are, and the name of procedure `index` (below procedureCount()) in that
    // order, without a copy.
    std::size_t procedureCount() const { return procedures_.size(); }
    std::string_view procedureName(std::size_t index) const { return procedures_[index].name; }
    // The same in byte order (as std::string_view compares): the `index`th name of the sorted list.
    std::string_view procedureNameInOrder(std::size_t index) const {
        return procedures_[namesInOrder_[index]].name;
    }
    // Whether the file annotates `name`. Logarithmic in the number of procedures.
    bool hasProcedure(std::string_view name) const;
    // The region numbers tagged in that procedure, in file order, duplicates kept; empty for a
    // name the file lacks. Tags whose line is not shown (a hidden line at the procedure's end) are
    // listed too.
    std::vector<RegionNumber> regionsOf(std::string_view name) const;
    // The lines shown when the procedure is entered, from its "@proc" line through its
    // "@endproc" line, with hidden lines left out, as an index that makes each line when it is
    // asked for (see ProcedureLines.h). Costs one pass over the procedure's bytes, not the
    // file's. No lines for a name the file lacks.
    ProcedureLines linesOf(std::string_view name) const;
    // The same lines, all of them made now: linesOf(name).all().
    std::vector<ShownLine> shownLines(std::string_view name) const;

    // A caption or note the file gives a region of a procedure: the region, the line of its first
    // mark, and its text, printable (see PrintableText.h), its marks' texts joined by one space.
    struct RegionText {
        RegionNumber region = 0;
        std::size_t line = 0;
        std::string text;
    };

    // The caption the file gives region `region` of procedure `name` ("@caption N TEXT"); empty
    // when it gives none. Linear in the procedure's captions.
    std::string_view captionOf(std::string_view name, RegionNumber region) const;
    // The same for the presenter's notes ("@note N TEXT"), which no view shows.
    std::string_view noteOf(std::string_view name, RegionNumber region) const;
    // Every caption, or every note, of procedure `name`, in the order of their regions' first
    // marks; none for a name the file lacks.
    std::span<const RegionText> captionsOf(std::string_view name) const;
    std::span<const RegionText> notesOf(std::string_view name) const;
    // The lines "@hide" ... "@endhide" leave out of procedure `name`, ascending.
    std::span<const LeftOutLines> leftOutLinesOf(std::string_view name) const;

    // How many complaints the parse made that are not warnings, those past maxComplaintsPerFile
    // included: whether something in the file is wrong, rather than only looks odd.
    std::size_t complaintCount() const { return complaintCount_; }

    // The number of the first line (from 1) that holds a bidirectional control (see
    // PrintableText.h), or nothing. Found by the parse without a pass of its own.
    std::optional<std::size_t> firstBidirectionalControlLine() const {
        return firstBidirectionalControlLine_;
    }
    // "FILE:LINE: holds bidirectional control characters\n", FILE being `fileName` made
    // printable and LINE firstBidirectionalControlLine(); empty when the file holds none.
    std::string bidirectionalControlNotice(std::string_view fileName) const;

    // The procedure's bytes exactly as in the file, from the start of its "@proc" line to the end
    // of its last line, line end included; empty for a name the file lacks. Together these are
    // all a parse keeps of the file.
    std::string_view procedureText(std::string_view name) const;

private:
    struct Procedure {
        // While parsing, the bytes in the file; once parsed, the same in procedureBytes_ (the
        // name stands on the procedure's first line), so no name is copied on its own.
        std::string_view name;
        // While parsing, offsets in the file: the first byte of the "@proc" line, and just past
        // the last line, its line end included. Once parsed, the same bytes in procedureBytes_.
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t firstLine = 0; // the "@proc" line's number, from 1
        // In file order; null while there are none. Shared with the procedure's line index, and
        // with copies of the parse, as nothing changes them once parsed.
        std::shared_ptr<RegionTags> tags;
        std::vector<RegionText> captions;  // in the order of their regions' first caption marks
        std::vector<RegionText> notes;     // the same for notes
        std::vector<LeftOutLines> leftOut; // ascending
    };
    class Parser;

    const Procedure* find(std::string_view name) const;
    // Copies each procedure's bytes out of `file` into procedureBytes_, in file order.
    void keepProceduresOf(std::string_view file);
    std::string_view textOf(const Procedure& procedure) const;

    // The procedures' bytes, in file order; shared by copies, as nothing changes them.
    std::shared_ptr<const char[]> procedureBytes_;
    bool hasCarriageReturn_ = false;
    std::size_t complaintCount_ = 0;
    std::optional<std::size_t> firstBidirectionalControlLine_;
    std::vector<Procedure> procedures_;     // file order
    std::vector<std::size_t> namesInOrder_; // indices into procedures_, sorted by name
};

} // namespace sourcepane
