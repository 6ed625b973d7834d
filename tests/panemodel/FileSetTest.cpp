// Captions, notes and the case check over several files: what the program and the export both show.
#include "sourcepane/annotations/FileSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sourcepane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Owns the parsed source that named() only points to, so a vector of these must outlive, and must
// not reallocate under, the sources made from it.
struct File {
    std::string name;
    AnnotatedSource source;
};

File parsed(std::string name, std::string_view text) {
    // Parsing comes before the return because it reads name, which the return then moves from.
    AnnotatedSource source = AnnotatedSource::parse(text, name, {});
    return {std::move(name), std::move(source)};
}

// Each result points into files and copies no source; the order of files is kept, and it stands
// for the order on the command line.
std::vector<NamedSource> named(const std::vector<File>& files) {
    std::vector<NamedSource> sources;
    for (const File& file : files) {
        sources.push_back({file.name, &file.source});
    }
    return sources;
}

TEST(FileSetNotes, EveryFilesNoteIsKeptInCommandLineOrder) {
    const std::vector<File> files = {
        parsed("a.c", "@proc P\nx @1 @2 // @note 2 from a\n"),
        parsed("b.py", "@proc P\n# @note 1 range() stops\n# @note 1 before hi\n"),
        parsed("c.txt", "@proc P\n@note 2 from c\n@proc Q\n@note 3 elsewhere\n"),
    };
    const std::vector<NamedSource> sources = named(files);
    // The two @note 1 lines of b.py come back as one note, joined by a blank; a.c and c.txt have
    // none for 1 and add no empty entry.
    EXPECT_THAT(notesOf(sources, "P", 1), ElementsAre(FileNote{"b.py", "range() stops before hi"}));
    EXPECT_THAT(notesOf(sources, "P", 2),
                ElementsAre(FileNote{"a.c", "from a"}, FileNote{"c.txt", "from c"}));
    // c.txt does have a @note 3, but under Q, so it must not turn up for P.
    EXPECT_THAT(notesOf(sources, "P", 3), IsEmpty());
    EXPECT_THAT(notesOf(sources, "Q", 3), ElementsAre(FileNote{"c.txt", "elsewhere"}));
    EXPECT_EQ(captionOf(sources, "P", 2), "") << "a note is no caption";
}

TEST(FileSetCaptions, TheFirstFileInCommandLineOrderThatHasOneWins) {
    const std::vector<File> files = {
        parsed("a.c", "@proc P\nx @1 @2 @3\n"),
        parsed("b.py", "@proc P\n# @caption 2 from b\n# @caption 3 from b\n"),
        parsed("c.txt", "@proc P\n@caption 1 from c\n@caption 2 from c\n"),
    };
    const std::vector<NamedSource> sources = named(files);
    // a.c comes first and tags region 1, yet a tag without a caption does not win, so the search
    // goes on to c.txt. For 2, both b.py and c.txt have a caption and the earlier file is taken.
    EXPECT_EQ(captionOf(sources, "P", 1), "from c");
    EXPECT_EQ(captionOf(sources, "P", 2), "from b");
    EXPECT_EQ(captionOf(sources, "P", 3), "from b");
    EXPECT_EQ(captionOf(sources, "P", 4), "");
    EXPECT_EQ(captionOf(sources, "Q", 1), "");
    EXPECT_EQ(captionOf({}, "P", 1), "");
}

// The limit counts bytes of the kept text, and the ellipsis comes on top. With a limit of 4, the
// cut would fall inside the "é" at bytes 4 and 5, so it moves back to "caf". Text that fits the
// limit exactly gets no ellipsis.
TEST(FileSetCaptions, ShortenedAtACharacterWithAnEllipsis) {
    struct Case {
        std::string caption;
        std::size_t longest;
        std::string shortened;
    };
    const Case cases[] = {
        {"the pivot", 9, "the pivot"},
        {"the pivot", 20, "the pivot"},
        {"the pivot is last", 10, "the pivot\u2026"}, // the blank before the cut goes
        {"caf\u00e9 au lait", 4, "caf\u2026"},        // "é" is two bytes: not split
        {"", 3, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortenedCaption(c.caption, c.longest), c.shortened) << c.caption;
    }
}

TEST(FileSetCaseCheck, OneLinePerPairNamingTheFilesOfEach) {
    const std::vector<File> files = {
        parsed("a.c", "@proc Swap\n@proc Partition\n@proc SWAP\n"),
        parsed("b.py", "@proc swap\n@proc Partition\n"),
        parsed("c\x1b.txt", "@proc swap\n@proc partition\n@proc Other\n"),
    };
    // Three spellings of swap give three pairs, one line each, sorted by bytes with capitals
    // first. Other has no partner and is left out, and the escape byte in the third file's name is
    // printed as \x1b.
    EXPECT_THAT(
        namesDifferingOnlyInCase(named(files)),
        ElementsAre("warning: Partition (a.c, b.py) and partition (c\\x1b.txt) differ "
                    "only in case\n",
                    "warning: SWAP (a.c) and Swap (a.c) differ only in case\n",
                    "warning: SWAP (a.c) and swap (b.py, c\\x1b.txt) differ only in case\n",
                    "warning: Swap (a.c) and swap (b.py, c\\x1b.txt) differ only in case\n"));
}

TEST(FileSetCaseCheck, NamesThatDifferOtherwiseSayNothing) {
    const std::vector<File> files = {
        parsed("a.c", "@proc Swap\n@proc Swap2\n@proc \xC3\x89t\xC3\xA9\n"),
        parsed("b.py", "@proc Swap\n@proc \xC3\xA9t\xC3\xA9\n"),
    };
    // The same spelling in two files is no clash, Swap2 differs by more than case, and the
    // accented names differ only in the case of a letter outside ASCII, which the check does not
    // fold.
    EXPECT_THAT(namesDifferingOnlyInCase(named(files)), IsEmpty());
}

} // namespace
} // namespace sourcepane
