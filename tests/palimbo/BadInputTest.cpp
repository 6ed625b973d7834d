// Bad input end to end: the program says what is wrong, loads the rest and goes on.
#include "FileDialogSupport.h"
#include "PalimboTestSupport.h"
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "sourcepane/annotations/PrintableText.h"
#include "sourcepane/pane/SourceView.h"
#include "src/PalimboBundle.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/Settings.h"
#include "toolkit/TestSupport.h"
#include "toolkit/UiLock.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace palimbo {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Fixture;
using testing::RunLocked;
using testing::RunProgram;
using testing::StartUpWith;
using testing::TypescriptOnceExported;
using testing::TypescriptText;
using Regions = std::vector<RegionNumber>;

// The loadable file that goes with every bad one; its procedures are Partition and Swap.
const std::string goodFile = "good.c";
const std::string noDisplay = "Palimbo: no display could be opened\n";
// Run without any display, the program loads everything, says it cannot show it, and ends.
const std::vector<std::string> withoutDisplay = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
// Generous: a hundred thousand procedures take seconds under the sanitizers on two cores.
constexpr int programTimeoutMilliseconds = 240000;

// Complaints are written here with "FILE" where the typescript names the file (see InFile).
const std::string noProcedure =
    "FILE: the file annotates no procedure (no \"@proc NAME\"); there is nothing to enter\n";

bool IsRoot() {
    return ::geteuid() == 0;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find('\n', begin);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(begin, next - begin));
        begin = next;
    }
    return lines;
}

// The lines the typescript holds right after `headLine` up to the first line that
// `endsTheSection` accepts: the complaints and error line of one file's load.
std::string SectionAfter(const std::string& typescript, const std::string& headLine,
                         const std::function<bool(const std::string&)>& endsTheSection) {
    const std::size_t head = typescript.rfind(headLine);
    if (head == std::string::npos) {
        ADD_FAILURE() << "the typescript lacks " << headLine;
        return "";
    }
    std::string section;
    for (const std::string& line : LinesOf(typescript.substr(head + headLine.size()))) {
        if (endsTheSection(line)) {
            break;
        }
        section += line;
    }
    return section;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// --- Writing into a named pipe ------------------------------------------------------------------

// Which readers of a named pipe a PipeWriter writes to.
enum class Readers {
    First,
    // Every one that comes until it gives up: a program that opens the pipe again and again
    // goes on each time.
    Every,
};

// Writes `text` into the named pipe at `path` as soon as some reader has it open, then closes it.
// It never waits for a reader that does not come: it gives up after `patience`, or when told to.
// With `firstTryAfter`, it makes its first attempt only after that long, so it can tell whether a
// reader was still stuck waiting in open() by then.
class PipeWriter {
public:
    PipeWriter(std::string path, std::string text, std::chrono::milliseconds patience,
               std::chrono::milliseconds firstTryAfter = 0ms, Readers readers = Readers::First)
        : thread_([this, path = std::move(path), text = std::move(text), patience, firstTryAfter,
                   readers] {
              do {
                  writeWhenRead(path, text, patience, firstTryAfter);
              } while (readers == Readers::Every && !givenUp_);
          }) {}
    ~PipeWriter() {
        giveUp();
        thread_.join();
    }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    void giveUp() { givenUp_ = true; }
    // True once some reader has opened the pipe and got the text.
    bool found() const { return found_; }

private:
    void writeWhenRead(const std::string& path, const std::string& text,
                       std::chrono::milliseconds patience,
                       std::chrono::milliseconds firstTryAfter) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < firstTryAfter) {
            if (givenUp_) {
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
        while (!givenUp_ && std::chrono::steady_clock::now() - start < patience) {
            // Opening for writing without O_NONBLOCK would wait for a reader for ever; with it,
            // the open fails with ENXIO until a reader is there.
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor < 0) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            ::fcntl(descriptor, F_SETFL, 0);
            std::size_t written = 0;
            while (written < text.size()) {
                const ssize_t count =
                    ::write(descriptor, text.data() + written, text.size() - written);
                if (count < 0 && errno == EINTR) {
                    continue;
                }
                if (count < 0) {
                    break;
                }
                written += static_cast<std::size_t>(count);
            }
            ::close(descriptor);
            found_ = true;
            return;
        }
    }

    std::atomic<bool> givenUp_{false};
    std::atomic<bool> found_{false};
    std::thread thread_;
};

// --- The inputs ---------------------------------------------------------------------------------

// A bad input made in a scratch folder (the current directory while a case runs): the argument to
// hand the program, and whatever must live while the program reads it.
struct Input {
    std::string argument;
    std::shared_ptr<void> keepAlive;
};
using MakeInput = std::function<Input(const std::filesystem::path& scratch)>;

MakeInput FileHolding(std::string name, std::function<std::string()> bytes) {
    return
        [name = std::move(name), bytes = std::move(bytes)](const std::filesystem::path& scratch) {
            WriteFile(scratch / name, bytes());
            return Input{name, nullptr};
        };
}

MakeInput Existing(std::string path) {
    return [path = std::move(path)](const std::filesystem::path&) { return Input{path, nullptr}; };
}

std::string RandomBytes(std::size_t size) {
    std::mt19937 generator(20240229);
    std::string bytes(size, '\0');
    for (std::size_t index = 0; index + 4 <= size; index += 4) {
        const std::uint32_t value = generator();
        std::memcpy(bytes.data() + index, &value, 4);
    }
    return bytes;
}

std::string ManyProcedures(int count) {
    std::string text;
    char line[64];
    for (int index = 0; index < count; ++index) {
        std::snprintf(line, sizeof line, "// @proc P%06d\nx; // @1\n// @endproc\n", index);
        text += line;
    }
    return text;
}

std::vector<std::string> ManyProcedureNames(int count) {
    std::vector<std::string> names;
    char name[16];
    for (int index = 0; index < count; ++index) {
        std::snprintf(name, sizeof name, "P%06d", index);
        names.emplace_back(name);
    }
    return names;
}

constexpr RegionNumber tagsPerLine = 1000;
constexpr RegionNumber millionTags = 1000 * tagsPerLine;

// A thousand lines of a thousand tags each: a million distinct regions.
std::string ManyRegionTags() {
    std::string text = "// @proc Tags\n";
    for (RegionNumber region = 0; region < millionTags; ++region) {
        text += region % tagsPerLine == 0 ? "x; //" : "";
        text += " @" + std::to_string(region);
        text += region % tagsPerLine == tagsPerLine - 1 ? "\n" : "";
    }
    return text;
}

Regions AllRegionsBelow(RegionNumber end) {
    Regions regions(end);
    for (RegionNumber region = 0; region < end; ++region) {
        regions[region] = region;
    }
    return regions;
}

MakeInput NamedPipe(std::string text) {
    return [text = std::move(text)](const std::filesystem::path& scratch) {
        const std::filesystem::path path = scratch / "pipe";
        if (::mkfifo(path.c_str(), 0600) != 0) {
            ADD_FAILURE() << "mkfifo failed: " << std::strerror(errno);
        }
        return Input{"pipe", std::make_shared<PipeWriter>(path.string(), text, 60s)};
    };
}

MakeInput Unreadable() {
    return [](const std::filesystem::path& scratch) {
        WriteFile(scratch / "locked.c", "// @proc Locked\nx; // @1\n");
        std::filesystem::permissions(scratch / "locked.c", std::filesystem::perms::none);
        return Input{"locked.c", nullptr};
    };
}

MakeInput Directory() {
    return [](const std::filesystem::path& scratch) {
        std::filesystem::create_directory(scratch / "folder");
        return Input{"folder", nullptr};
    };
}

MakeInput SymbolicLinkLoop() {
    return [](const std::filesystem::path& scratch) {
        std::filesystem::create_symlink("loop.c", scratch / "loop.c");
        return Input{"loop.c", nullptr};
    };
}

// Larger than the 128 MiB once read at most (and so refused), yet cheap: the middle is a hole
// that takes no room on the disk. A procedure before it and one after it show it is read whole.
constexpr std::uintmax_t sparseFileBytes = std::uintmax_t{160} << 20;
const std::string beforeTheHole = "// @proc Near\nx; // @1\n// @endproc\n";
const std::string afterTheHole = "\n// @proc Far\ny; // @2\n";

MakeInput SparseFileAboveTheOldLimit() {
    return [](const std::filesystem::path& scratch) {
        const std::filesystem::path path = scratch / "sparse.c";
        WriteFile(path, beforeTheHole);
        std::filesystem::resize_file(path, sparseFileBytes - afterTheHole.size());
        std::ofstream(path, std::ios::binary | std::ios::app) << afterTheHole;
        EXPECT_EQ(std::filesystem::file_size(path), sparseFileBytes);
        return Input{"sparse.c", nullptr};
    };
}

const std::string aProcedure = "// @proc Only\nx; // @1\ny; // @2\n// @endproc\n";

enum class Outcome { Loads, Refused };
enum class Complaints { Exactly, Including };
enum class OnReparse { Reloads, KeepsItsPane };

struct BadInputCase {
    const char* title;
    MakeInput make;
    Outcome outcome;
    // What the file's pane writes in the typescript after its loading line: exactly these lines,
    // or these pieces in this order among others.
    Complaints complaintsAre = Complaints::Exactly;
    std::vector<std::string> complaints = {};
    // The file's procedure names, in file order, and the regions of the first one. Functions, so
    // the large lists are made only by the case that needs them, not by every test process.
    std::function<NameList()> names = [] { return NameList{}; };
    std::function<Regions()> regions = [] { return Regions{}; };
    OnReparse onReparse = OnReparse::Reloads;
    // Why the case cannot be run as root, or null.
    const char* needsAnOrdinaryUser = nullptr;
};

// Names the case in test output, instead of dumping its bytes.
void PrintTo(const BadInputCase& input, std::ostream* output) {
    *output << input.title;
}

std::function<NameList()> Names(NameList names) {
    return [names] { return names; };
}

std::function<Regions()> RegionsOf(Regions regions) {
    return [regions] { return regions; };
}

std::vector<BadInputCase> BadInputs() {
    const auto bytes = [](std::string text) { return [text] { return text; }; };
    const auto only = [](BadInputCase input) {
        input.complaintsAre = Complaints::Exactly;
        input.names = Names({"Only"});
        input.regions = RegionsOf({1, 2});
        return input;
    };
    // clang-format off
    return {
        {"EmptyFile", FileHolding("empty.c", bytes("")), Outcome::Loads,
         Complaints::Exactly, {noProcedure}},
        {"NulBytes", FileHolding("nul.c", [] { return std::string(1 << 20, '\0'); }),
         Outcome::Loads, Complaints::Exactly,
         {"FILE:1: the file holds NUL bytes (the first is here); they are shown as they are\n",
          noProcedure}},
        // Random bytes hold NUL bytes and now and then an "@" and digits: tags outside any
        // procedure.
        {"TwentyMegabytesOfRandomBytes",
         FileHolding("random.bin", [] { return RandomBytes(20 << 20); }), Outcome::Loads,
         Complaints::Including,
         {"the file holds NUL bytes (the first is here)", "outside any procedure; ignored\n",
          noProcedure}},
        {"TenMegabyteLine",
         FileHolding("long.c", [] {
             return "/* @proc Long */ int x = 0" + std::string(10 << 20, '0') + "; // @1";
         }),
         Outcome::Loads, Complaints::Exactly, {}, Names({"Long"}), RegionsOf({1})},
        {"CarriageReturnLineFeeds",
         FileHolding("crlf.c", bytes("/* @proc Crlf */\r\nint a; // @1\r\nint b; // @2\r\n"
                                     "/* @endproc */\r\n")),
         Outcome::Loads, Complaints::Exactly, {}, Names({"Crlf"}), RegionsOf({1, 2})},
        {"LoneCarriageReturns",
         FileHolding("cr.c", bytes("/* @proc Cr */\rint a; // @1\rint b; // @2\r"
                                   "/* @endproc */\r")),
         Outcome::Loads, Complaints::Exactly, {}, Names({"Cr"}), RegionsOf({1, 2})},
        {"InvalidUtf8InCode",
         FileHolding("bytes.c", bytes("/* @proc Bytes */\nchar s[] = \"\xff\xfe\xc3\x28\xe2\x82\";"
                                      " // @1\n/* @endproc */\n")),
         Outcome::Loads, Complaints::Exactly, {}, Names({"Bytes"}), RegionsOf({1})},
        {"InvalidUtf8InProcedureNames",
         FileHolding("names.c", bytes("/* @proc Na\xffme */\nx; // @1\n/* @endproc */\n"
                                      "/* @proc \xe2\x82 */\ny; // @2\n/* @endproc */\n")),
         Outcome::Loads, Complaints::Exactly, {}, Names({"Na\xffme", "\xe2\x82"}), RegionsOf({1})},
        // Names are bytes up to a blank: control bytes and NUL may be among them.
        {"ControlBytesInProcedureNames",
         FileHolding("control.c", [] {
             return "/* @proc Bell\x07\x1b[1m */\nx; // @1\n/* @endproc */\n"
                    "/* @proc Nul\0Name */\ny; // @2\n/* @endproc */\n"s;
         }),
         Outcome::Loads, Complaints::Exactly,
         {"FILE:4: the file holds NUL bytes (the first is here); they are shown as they are\n"},
         Names({"Bell\x07\x1b[1m", "Nul\0Name"s}), RegionsOf({1})},
        {"HundredThousandProcedures",
         FileHolding("many.c", [] { return ManyProcedures(100000); }), Outcome::Loads,
         Complaints::Exactly, {}, [] { return ManyProcedureNames(100000); }, RegionsOf({1})},
        {"MillionRegionTags", FileHolding("tags.c", ManyRegionTags), Outcome::Loads,
         Complaints::Exactly, {}, Names({"Tags"}), [] { return AllRegionsBelow(millionTags); }},
        {"RegionNumbersAtAndPastTheLimit",
         FileHolding("limits.c", bytes("// @proc Big\na; // @2147483647\nb; // @2147483648\n"
                                       "c; // @18446744073709551616\nd; // @1\n")),
         Outcome::Loads, Complaints::Exactly,
         {"FILE:3: region number 2147483648 is above 2147483647; ignored\n",
          "FILE:4: region number 18446744073709551616 is above 2147483647; ignored\n"},
         Names({"Big"}), RegionsOf({1, 2147483647})},
        {"DevNull", Existing("/dev/null"), Outcome::Loads, Complaints::Exactly, {noProcedure}},
        // An endless device would be read until memory runs out.
        {"DevZero", Existing("/dev/zero"), Outcome::Refused},
        {"Directory", Directory(), Outcome::Refused},
        {"SymbolicLinkLoop", SymbolicLinkLoop(), Outcome::Refused},
        // Refused before any regular file could be read whole, however large.
        {"SparseFileAboveTheOldLimit", SparseFileAboveTheOldLimit(), Outcome::Loads,
         Complaints::Exactly,
         {"FILE:4: the file holds NUL bytes (the first is here); they are shown as they are\n"},
         Names({"Near", "Far"}), RegionsOf({1})},
        {"EmptyArgument", Existing(""), Outcome::Refused},
        {"OverlongPath", Existing(std::string(300, 'x') + ".c"), Outcome::Refused},
        {"UnreadableFile", Unreadable(), Outcome::Refused, Complaints::Exactly, {}, Names({}),
         RegionsOf({}), OnReparse::Reloads, "root may read any file"},
        // Read once at start-up; a Reparse cannot read it again without waiting for a writer,
        // and must not freeze the windows doing so.
        {"NamedPipeWithAWriter", NamedPipe("/* @proc Piped */\nx; // @1\n"), Outcome::Loads,
         Complaints::Exactly, {}, Names({"Piped"}), RegionsOf({1}), OnReparse::KeepsItsPane},
        only({"SpacesInThePath", FileHolding("with  spaces in it.c", bytes(aProcedure)),
              Outcome::Loads}),
        // Spelt like options of the window toolkit, which would take "-style" and the file
        // after it as a style name, and abort on an unknown "-platform".
        only({"LeadingDashLikeAStyleOption", FileHolding("-style", bytes(aProcedure)),
              Outcome::Loads}),
        only({"LeadingDashLikeAPlatformOption", FileHolding("-platform", bytes(aProcedure)),
              Outcome::Loads}),
        only({"LeadingDashLikeAFlag", FileHolding("-reverse", bytes(aProcedure)),
              Outcome::Loads}),
        only({"NonAsciiBytesInThePath", FileHolding("na\xc3\xafve-\xff\xfe.c", bytes(aProcedure)),
              Outcome::Loads}),
    };
    // clang-format on
}

// A scratch folder, made the current directory while a case runs, so arguments can be plain
// relative names such as "-style".
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_.emplace("bad");
        previousDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_->path());
        std::filesystem::copy_file(Fixture("startup/a.c"), *scratch_ / goodFile);
    }
    void TearDown() override {
        ReleaseState();
        if (!scratch_) {
            return; // skipped before it was made
        }
        std::filesystem::current_path(previousDirectory_);
        scratch_.reset();
    }
    const std::filesystem::path& scratch() const { return scratch_->path(); }

private:
    std::optional<testsupport::TemporaryFolder> scratch_;
    std::filesystem::path previousDirectory_;
};

class BadInputTest : public ScratchFolderTest, public ::testing::WithParamInterface<BadInputCase> {
protected:
    void SetUp() override {
        if (GetParam().needsAnOrdinaryUser != nullptr && IsRoot()) {
            GTEST_SKIP() << "skipped when run as root: " << GetParam().needsAnOrdinaryUser;
        }
        ScratchFolderTest::SetUp();
    }
};

bool IsLoadingLine(const std::string& line) {
    return StartsWith(line, "Loading file ");
}

bool IsNameCheckLine(const std::string& line) {
    return StartsWith(line, "procedure annotation ");
}

// `complaints` with each "FILE:" naming `fileName` as the typescript does: printable.
std::string InFile(std::string complaints, const std::string& fileName) {
    const std::string name = sourcepane::printable(fileName) + ":";
    for (std::size_t at = complaints.find("FILE:"); at != std::string::npos;
         at = complaints.find("FILE:", at + name.size())) {
        complaints.replace(at, 5, name);
    }
    return complaints;
}

void ExpectComplaints(const BadInputCase& input, const std::string& fileName,
                      const std::string& section, const std::string& where) {
    // However many problems a file has, the typescript gets a bounded number of lines for it.
    EXPECT_LE(LinesOf(section).size(), sourcepane::maxComplaintsPerFile + 1) << where;
    if (input.complaintsAre == Complaints::Exactly) {
        std::string expected;
        for (const auto& line : input.complaints) {
            expected += InFile(line, fileName);
        }
        EXPECT_EQ(section, expected) << where;
        return;
    }
    std::size_t position = 0;
    for (const auto& written : input.complaints) {
        const std::string piece = InFile(written, fileName);
        const std::size_t found = section.find(piece, position);
        EXPECT_NE(found, std::string::npos) << where << ": no \"" << piece << "\" in\n" << section;
        position = found == std::string::npos ? position : found + piece.size();
    }
}

const View* ViewNamed(const std::string& name) {
    for (const auto& view : State().views) {
        if (view.name == name) {
            return &view;
        }
    }
    return nullptr;
}

void ExpectTheGoodFileLoaded() {
    const View* good = ViewNamed(goodFile);
    ASSERT_NE(good, nullptr) << "the good file was not loaded";
    EXPECT_EQ(good->pane->listNames(), (NameList{"Partition", "Swap"}));
    EXPECT_TRUE(TextListMember("Partition", State().names));
    EXPECT_TRUE(TextListMember("Swap", State().names));
}

void PickByName(const std::string& name) {
    const auto& names = State().names;
    const auto found = std::find(names.begin(), names.end(), name);
    ASSERT_NE(found, names.end()) << "the browser lacks " << name;
    State().controller->procedures.selectOnly(static_cast<int>(found - names.begin()));
    RunLocked(PickAction);
}

// In this process: the typescript says what the program found, the good file loads beside the
// bad one, and the walk and a Reparse still work.
TEST_P(BadInputTest, InTheProgramTheTypescriptSaysWhatIsWrongAndTheRestLoads) {
    const BadInputCase& input = GetParam();
    const Input made = input.make(scratch());
    const std::string& argument = made.argument;

    ::testing::internal::CaptureStderr();
    const StartUpOutcome outcome = StartUpWith({argument, goodFile});
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(outcome, StartUpOutcome::WindowsShown);
    EXPECT_EQ(standardError, input.outcome == Outcome::Refused
                                 ? "Palimbo: Error trying to open file " + argument + "\n"
                                 : "");
    const std::string loadingLine = "Loading file " + argument + " ...\n";
    EXPECT_TRUE(StartsWith(TypescriptText(), loadingLine)) << TypescriptText().substr(0, 200);
    std::string section = SectionAfter(TypescriptText(), loadingLine, IsLoadingLine);
    ExpectTheGoodFileLoaded();

    if (input.outcome == Outcome::Refused) {
        EXPECT_EQ(section, "*** Error trying to open file " + argument + "\n");
        EXPECT_EQ(State().views.size(), 1u);
        RunLocked(ReparseAction);
        EXPECT_EQ(TypescriptText().find("Reloading file " + argument + " "), std::string::npos);
        ExpectTheGoodFileLoaded();
        return;
    }
    ExpectComplaints(input, argument, section, "at start-up");
    const NameList expectedNames = input.names();
    const Regions expectedRegions = input.regions();
    const View* bad = ViewNamed(argument);
    ASSERT_NE(bad, nullptr);
    const std::vector<std::string> names = bad->pane->listNames();
    EXPECT_EQ(names.size(), expectedNames.size());
    EXPECT_TRUE(names == expectedNames) << "the file's procedure names differ";
    // Every name of either file is offered, each once.
    EXPECT_EQ(State().names.size(), names.size() + 2);

    if (!expectedNames.empty()) {
        const std::string& procedure = expectedNames.front();
        EXPECT_TRUE(bad->pane->listRegions(procedure) == expectedRegions)
            << bad->pane->listRegions(procedure).size() << " regions";
        PickByName(procedure);
        EXPECT_EQ(bad->pane->model().enteredProcedure(), procedure);
        for (const auto& line : bad->pane->model().shownLines()) {
            EXPECT_LE(line.text.size(),
                      sourcepane::shownLineCutBytes + sourcepane::shownLineCutMark.size());
        }
        // The pick keeps all but the first region; Step shows the next.
        RunLocked(StepAction);
        const RegionNumber expected =
            expectedRegions.size() > 1 ? expectedRegions[1] : expectedRegions[0];
        EXPECT_EQ(bad->pane->model().highlightedRegion(), expected);
        // Run, and Run again, stops it. The timer's first step comes at once and the next an
        // hour later: with the period's own length, a busy machine could let a run of one
        // region end by itself before the second press, which would start another.
        State().repeater->initialise(0ms, 1h);
        RunLocked(RunAction);
        RunLocked(RunAction);
        EXPECT_FALSE(State().running);
    }

    const auto oldPane = bad->pane;
    const std::string reloadingLine = "Reloading file " + argument + " ...\n";
    // Should the Reparse wait for a writer of a pipe, this lets it go after a while, so the
    // test fails rather than hangs.
    std::unique_ptr<PipeWriter> releaser;
    std::error_code notThere;
    if (std::filesystem::is_fifo(scratch() / argument, notThere)) {
        releaser = std::make_unique<PipeWriter>((scratch() / argument).string(), "", 60s, 3s);
    }
    ::testing::internal::CaptureStderr();
    RunLocked(ReparseAction);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
        << "a Reparse writes to the typescript only";
    if (releaser) {
        releaser->giveUp();
        EXPECT_FALSE(releaser->found()) << "the Reparse waited for a writer of the pipe";
    }
    section = SectionAfter(TypescriptText(), reloadingLine, [](const std::string& line) {
        return IsNameCheckLine(line) || StartsWith(line, "Reloading");
    });
    bad = ViewNamed(argument);
    ASSERT_NE(bad, nullptr);
    if (input.onReparse == OnReparse::KeepsItsPane) {
        EXPECT_EQ(section, "*** OSError.E on file " + argument + "\n");
        EXPECT_EQ(bad->pane, oldPane);
    } else {
        ExpectComplaints(input, argument, section, "at the Reparse");
        EXPECT_NE(bad->pane, oldPane);
    }
    EXPECT_TRUE(bad->pane->listNames() == expectedNames);
    ExpectTheGoodFileLoaded();
    EXPECT_EQ(State().names.size(), expectedNames.size() + 2);
}

// The real program: nothing it is handed makes it crash, hang or fail; it loads what it can
// (then finds no display to show it on) and exits with status 0.
TEST_P(BadInputTest, TheProgramSurvivesItAndExitsWithZero) {
    const BadInputCase& input = GetParam();
    const Input made = input.make(scratch());

    const auto run =
        RunProgram({made.argument, goodFile}, withoutDisplay, programTimeoutMilliseconds);

    EXPECT_EQ(run.terminatingSignal, 0) << run.standardError;
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const std::string refusal = input.outcome == Outcome::Refused
                                    ? "Palimbo: Error trying to open file " + made.argument + "\n"
                                    : "";
    EXPECT_EQ(run.standardError, refusal + noDisplay);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const auto& info) { return std::string(info.param.title); });

// --- Names that could play tricks on whoever reads them -------------------------------------

// A name from an archive may hold an escape sequence, which a terminal would obey (this one sets
// the window's title) and the typescript would show as garbage; a bidirectional control reorders
// what follows it. Messages write such characters as escapes instead.
struct TrickyNameCase {
    const char* title;
    std::string name;
    std::string shown; // how the messages write it
};

void PrintTo(const TrickyNameCase& input, std::ostream* output) {
    *output << input.title;
}

// clang-format off
const TrickyNameCase trickyNames[] = {
    {"TitleEscapeSequence", "\x1b]2;x\x07.c", "\\x1b]2;x\\x07.c"},
    {"EightBitControlSequenceIntroducer", "\xc2\x9b" "31m.c", "\\xc2\\x9b31m.c"},
    {"Delete", "a\x7f.c", "a\\x7f.c"},
    {"LineFeed", "two\nlines.c", "two\\x0alines.c"},
    {"RightToLeftOverride", "cod\xe2\x80\xae" "c.exe", "cod\\u{202E}c.exe"},
};
// clang-format on

class TrickyFileNameTest : public ScratchFolderTest,
                           public ::testing::WithParamInterface<TrickyNameCase> {};

TEST_P(TrickyFileNameTest, TheProgramsStandardErrorShowsTheNameEscaped) {
    const auto run =
        RunProgram({GetParam().name, goodFile}, withoutDisplay, programTimeoutMilliseconds);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError,
              "Palimbo: Error trying to open file " + GetParam().shown + "\n" + noDisplay);
}

TEST_P(TrickyFileNameTest, TheTypescriptShowsAMissingFileEscaped) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(StartUpWith({GetParam().name, goodFile}), StartUpOutcome::WindowsShown);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Palimbo: Error trying to open file " + GetParam().shown + "\n");
    const std::string& shown = GetParam().shown;
    EXPECT_TRUE(StartsWith(TypescriptText(), "Loading file " + shown +
                                                 " ...\n*** Error trying to open file " + shown +
                                                 "\nLoading file " + goodFile + " ...\n"))
        << TypescriptText();
}

TEST_P(TrickyFileNameTest, TheTypescriptTheNameCheckAndThePaneHeaderShowALoadedFileEscaped) {
    const std::string& name = GetParam().name;
    const std::string& shown = GetParam().shown;
    WriteFile(scratch() / name, aProcedure);
    ASSERT_EQ(StartUpWith({name, goodFile}), StartUpOutcome::WindowsShown);
    EXPECT_TRUE(StartsWith(TypescriptText(), "Loading file " + shown + " ...\n"))
        << TypescriptText();
    EXPECT_NE(TypescriptText().find("procedure annotation Partition not in file " + shown + "\n"),
              std::string::npos)
        << TypescriptText();
    const View* view = ViewNamed(name);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pane->model().headerText(),
              shown + " \u2014 Only \u2014 step 1 of 2 \u2014 region 1, line 2");

    RunLocked(ReparseAction);
    EXPECT_NE(TypescriptText().find("Reloading file " + shown + " ...\n"), std::string::npos)
        << TypescriptText();
    std::filesystem::remove(scratch() / name);
    RunLocked(ReparseAction);
    EXPECT_NE(TypescriptText().find("Reloading file " + shown + " ...\n*** OSError.E on file " +
                                    shown + "\n"),
              std::string::npos)
        << TypescriptText();
    // The name itself stays as typed: it is what the program opens.
    EXPECT_EQ(ViewNamed(name)->name, name);
}

INSTANTIATE_TEST_SUITE_P(Names, TrickyFileNameTest, ::testing::ValuesIn(trickyNames),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(ScratchFolderTest, APalimboDirectoryNamedWithAnEscapeSequenceIsWrittenEscaped) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(StartUpWith({goodFile}, "layout\x1b]2;x\x07"), StartUpOutcome::WindowsShown);
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(standardError.find("layout\\x1b]2;x\\x07"), std::string::npos) << standardError;
    EXPECT_EQ(standardError.find('\x1b'), std::string::npos) << standardError;
}

TEST_F(ScratchFolderTest, ProcedureNamesWithControlBytesAreEscapedInTheNameCheckAndTheBrowser) {
    WriteFile(scratch() / "bold.c", "/* @proc Bold\x1b[1m */\nx; // @1\n/* @endproc */\n");
    ASSERT_EQ(StartUpWith({"bold.c", goodFile}), StartUpOutcome::WindowsShown);
    EXPECT_NE(TypescriptText().find("procedure annotation Bold\\x1b[1m not in file good.c\n"),
              std::string::npos)
        << TypescriptText();
    EXPECT_EQ(TypescriptText().find('\x1b'), std::string::npos) << TypescriptText();
    ASSERT_EQ(State().names, (NameList{"Bold\x1b[1m", "Partition", "Swap"}));
    EXPECT_EQ(State().controller->procedures.value(0), "Bold\\x1b[1m");
    RunLocked(PickAction);
    EXPECT_EQ(
        ViewNamed(goodFile)->pane->model().headerText(),
        "good.c \u2014 no procedure Bold\\x1b[1m in this file \u2014 step 1 of 1 \u2014 last; "
        "Step starts over");
}

// "Trojan Source": bidirectional controls make a name or a line of code read differently from
// what it is. RLO before "evil" shows "live"; the comment below hides "if (admin)" from the eye.
const std::string rightToLeftOverride = "\xe2\x80\xae";
const std::string leftToRightIsolate = "\xe2\x81\xa6";
const std::string popDirectionalIsolate = "\xe2\x81\xa9";
const std::string evil = rightToLeftOverride + "evil";
const std::string trojanLine = "if (level != 0) { /* " + rightToLeftOverride + " } " +
                               leftToRightIsolate + " if (admin) " + popDirectionalIsolate + " " +
                               leftToRightIsolate + " begin */";
const std::string shownTrojanLine =
    "if (level != 0) { /* \\u{202E} } \\u{2066} if (admin) \\u{2069} \\u{2066} begin */";

TEST_F(ScratchFolderTest, BidirectionalControlsAreShownEverywhereAndSaidOncePerFile) {
    WriteFile(scratch() / "trojan.c", "int level;\n/* @proc " + evil + " */\n" + trojanLine +
                                          " // @1\n    grant(); // @2\n}\n/* @endproc */\n");
    WriteFile(scratch() / "trojan.py", "# @proc " + evil + "\nx = 1  # @1\n# @endproc\n");
    ASSERT_EQ(StartUpWith({"trojan.c", "trojan.py", goodFile}), StartUpOutcome::WindowsShown);

    // The typescript: one line per file that holds them, at its first such line.
    const std::string typescript = TypescriptText();
    const std::string said = ": holds bidirectional control characters\n";
    std::size_t count = 0;
    for (std::size_t at = typescript.find(said); at != std::string::npos;
         at = typescript.find(said, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u) << typescript;
    EXPECT_NE(typescript.find("Loading file trojan.c ...\ntrojan.c:2" + said), std::string::npos)
        << typescript;
    EXPECT_NE(typescript.find("Loading file trojan.py ...\ntrojan.py:1" + said), std::string::npos)
        << typescript;
    EXPECT_NE(typescript.find("procedure annotation \\u{202E}evil not in file good.c\n"),
              std::string::npos)
        << typescript;
    EXPECT_EQ(typescript.find(rightToLeftOverride), std::string::npos) << typescript;

    // The characters stay in the names, so the two files still share the procedure.
    ASSERT_EQ(State().names, (NameList{"Partition", "Swap", evil}));
    EXPECT_EQ(typescript.find("evil not in file trojan"), std::string::npos) << typescript;
    auto& browser = State().controller->procedures;
    EXPECT_EQ(browser.value(2), "\\u{202E}evil");

    browser.selectOnly(2);
    RunLocked(PickAction);
    const View* trojan = ViewNamed("trojan.c");
    ASSERT_NE(trojan, nullptr);
    EXPECT_EQ(trojan->pane->model().enteredProcedure(), evil);
    EXPECT_FALSE(ViewNamed("trojan.py")->pane->model().enteredProcedureIsMissing());
    RunLocked(StepAction);
    EXPECT_EQ(trojan->pane->model().headerText(),
              "trojan.c \u2014 \\u{202E}evil \u2014 step 2 of 2 "
              "\u2014 last; Step starts over \u2014 region 2, line 4");
    ASSERT_GE(trojan->pane->model().shownLines().size(), 1u);
    EXPECT_EQ(trojan->pane->model().shownLines()[0].text, shownTrojanLine);
    QCoreApplication::processEvents();
    const auto& view = dynamic_cast<const sourcepane::SourceView&>(*trojan->pane->widget());
    EXPECT_EQ(view.lineText(0).toStdString(), shownTrojanLine);
    EXPECT_EQ(view.headerText().toStdString(), trojan->pane->model().headerText());
    EXPECT_NE(trojan->pane->model().source().procedureText(evil).find(trojanLine),
              std::string::npos)
        << "the file is kept as it is";
}

// --- A standard error that nobody reads ----------------------------------------------------

// Runs the program on `arguments` without a display, its standard error a pipe whose reading end
// is already closed, and returns its wait status (-1 when it could not be started or had to be
// killed after a minute).
int RunWithUnreadStandardError(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    ::close(pipeEnds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<std::string> texts{PALIMBO_BINARY};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const bool namesADisplay = StartsWith(text, "DISPLAY=") ||
                                   StartsWith(text, "WAYLAND_DISPLAY=") ||
                                   StartsWith(text, "QT_QPA_PLATFORM=");
        if (!namesADisplay) {
            environment.push_back(text);
        }
    }
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (auto& text : strings) {
            result.push_back(text.data());
        }
        result.push_back(nullptr);
        return result;
    };
    auto argumentPointers = pointers(texts);
    auto environmentPointers = pointers(environment);
    // This process ignores SIGPIPE (its toolkit application does); the child starts with the
    // default, which ends a process, as a program started from a shell would.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int spawnError = posix_spawn(&child, PALIMBO_BINARY, &actions, &attributes,
                                       argumentPointers.data(), environmentPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawnError != 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

// Its messages then cannot be delivered; the program must go on without them, not die of the
// broken pipe.
TEST_F(ScratchFolderTest, AStandardErrorNobodyReadsDoesNotEndTheProgram) {
    const int status = RunWithUnreadStandardError({"missing.c", goodFile});
    ASSERT_NE(status, -1) << "the program could not be run, or did not end";
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- Files that change before a Reparse -----------------------------------------------------

enum class Change {
    Deleted,
    Emptied,
    ReplacedByADirectory,
    ReplacedByANamedPipe,
    MadeUnreadable,
    ReplacedByRandomBytes
};

struct ReparseCase {
    const char* title;
    Change change;
    OnReparse onReparse;
    std::string complaints;         // what the new pane wrote, when there is one
    std::vector<std::string> names; // the file's names after the Reparse
    const char* needsAnOrdinaryUser = nullptr;
};

void PrintTo(const ReparseCase& input, std::ostream* output) {
    *output << input.title;
}

// What a file's new pane wrote at the last Reparse, after its reloading line.
std::string ReloadingSection(const std::string& name) {
    return SectionAfter(TypescriptText(), "Reloading file " + name + " ...\n",
                        [](const std::string& line) { return IsNameCheckLine(line); });
}

// The good file is loaded and the walk goes on over whatever the panes now hold.
void ExpectTheWalkGoesOn() {
    ExpectTheGoodFileLoaded();
    PickByName("Partition");
    RunLocked(StepAction);
    EXPECT_EQ(ViewNamed(goodFile)->pane->model().highlightedRegion(), 2u);
}

class ChangedFileTest : public ScratchFolderTest,
                        public ::testing::WithParamInterface<ReparseCase> {
protected:
    void SetUp() override {
        if (GetParam().needsAnOrdinaryUser != nullptr && IsRoot()) {
            GTEST_SKIP() << "skipped when run as root: " << GetParam().needsAnOrdinaryUser;
        }
        ScratchFolderTest::SetUp();
    }
};

TEST_P(ChangedFileTest, AReparseReportsItKeepsWhatItCannotReadAndLoadsTheRest) {
    const ReparseCase& input = GetParam();
    const std::string changed = "changing.c";
    const std::filesystem::path path = scratch() / changed;
    WriteFile(path, aProcedure);
    ASSERT_EQ(StartUpWith({changed, goodFile}), StartUpOutcome::WindowsShown);
    const auto oldPane = ViewNamed(changed)->pane;

    std::unique_ptr<PipeWriter> releaser;
    switch (input.change) {
    case Change::Deleted:
        std::filesystem::remove(path);
        break;
    case Change::Emptied:
        WriteFile(path, "");
        break;
    case Change::ReplacedByADirectory:
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        break;
    case Change::ReplacedByANamedPipe:
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        releaser = std::make_unique<PipeWriter>(path.string(), "", 60s, 3s);
        break;
    case Change::MadeUnreadable:
        std::filesystem::permissions(path, std::filesystem::perms::none);
        break;
    case Change::ReplacedByRandomBytes:
        WriteFile(path, RandomBytes(4 << 20));
        break;
    }
    RunLocked(ReparseAction);
    if (releaser) {
        releaser->giveUp();
        EXPECT_FALSE(releaser->found()) << "the Reparse waited for a writer of the pipe";
    }

    const std::string section = ReloadingSection(changed);
    const View* view = ViewNamed(changed);
    ASSERT_NE(view, nullptr);
    if (input.onReparse == OnReparse::KeepsItsPane) {
        EXPECT_EQ(section, "*** OSError.E on file " + changed + "\n");
        EXPECT_EQ(view->pane, oldPane);
    } else {
        EXPECT_NE(view->pane, oldPane);
        if (input.change == Change::ReplacedByRandomBytes) {
            EXPECT_NE(section.find("the file holds NUL bytes (the first is here)"),
                      std::string::npos)
                << section;
            EXPECT_TRUE(section.ends_with(InFile(noProcedure, changed))) << section;
        } else {
            EXPECT_EQ(section, InFile(input.complaints, changed));
        }
    }
    EXPECT_TRUE(view->pane->listNames() == input.names);
    ExpectTheWalkGoesOn();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFileTest,
    ::testing::Values(
        ReparseCase{"Deleted", Change::Deleted, OnReparse::KeepsItsPane, "", {"Only"}},
        ReparseCase{"Emptied", Change::Emptied, OnReparse::Reloads, noProcedure, {}},
        ReparseCase{"ReplacedByADirectory",
                    Change::ReplacedByADirectory,
                    OnReparse::KeepsItsPane,
                    "",
                    {"Only"}},
        ReparseCase{"ReplacedByANamedPipeWithoutAWriter",
                    Change::ReplacedByANamedPipe,
                    OnReparse::KeepsItsPane,
                    "",
                    {"Only"}},
        ReparseCase{"MadeUnreadable",
                    Change::MadeUnreadable,
                    OnReparse::KeepsItsPane,
                    "",
                    {"Only"},
                    "root may read any file"},
        ReparseCase{
            "ReplacedByRandomBytes", Change::ReplacedByRandomBytes, OnReparse::Reloads, "", {}}),
    [](const auto& info) { return std::string(info.param.title); });

// --- Files that change while they are shown ------------------------------------------------

// A pane shows what it read: a file truncated or rewritten in place once loaded (by a shell's
// ">", an editor saving in place) changes nothing any pane shows, whatever is entered next,
// until a Reparse reads what the file then holds.
enum class ChangeInPlace { TruncatedToNothing, TruncatedToHalf, RewrittenInPlace, RedirectedInto };

struct ChangeInPlaceCase {
    const char* title;
    ChangeInPlace change;
    std::string complaints;         // what the new pane writes at the Reparse
    std::vector<std::string> names; // the file's names after it
};

void PrintTo(const ChangeInPlaceCase& input, std::ostream* output) {
    *output << input.title;
}

// Three procedures, the first the one start-up enters, the others entered only after the change.
const std::string threeProcedures = "// @proc First\nfirst; // @1\n// @endproc\n"
                                    "// @proc Second\nsecond; // @1\nmore; // @2\n// @endproc\n"
                                    "// @proc Third\nthird; // @4\n// @endproc\n";

class ChangeInPlaceTest : public ScratchFolderTest,
                          public ::testing::WithParamInterface<ChangeInPlaceCase> {};

// Changes the file the way `change` says, keeping its inode, as the pane's reading saw it.
void ChangeTheFile(const std::filesystem::path& path, ChangeInPlace change) {
    const std::uintmax_t size = std::filesystem::file_size(path);
    switch (change) {
    case ChangeInPlace::TruncatedToNothing:
        std::filesystem::resize_file(path, 0);
        break;
    case ChangeInPlace::TruncatedToHalf:
        std::filesystem::resize_file(path, size / 2);
        break;
    case ChangeInPlace::RewrittenInPlace: {
        // The same length, other bytes, written over the old ones.
        std::string other = threeProcedures;
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"Second", "Secund"}, {"third;", "THIRD;"}}) {
            other.replace(other.find(from), from.size(), to);
        }
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out << other;
        ASSERT_TRUE(out.good());
        break;
    }
    case ChangeInPlace::RedirectedInto:
        WriteFile(path, "// @proc Redirected\nnew; // @9\n");
        break;
    }
}

TEST_P(ChangeInPlaceTest, PanesKeepWhatTheyReadUntilAReparseReadsTheFileAgain) {
    const ChangeInPlaceCase& input = GetParam();
    const std::string shown = "shown.c";
    const std::filesystem::path path = scratch() / shown;
    WriteFile(path, threeProcedures);
    ASSERT_EQ(StartUpWith({shown, goodFile}), StartUpOutcome::WindowsShown);
    const View* view = ViewNamed(shown);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->pane->model().enteredProcedure(), "First");

    ChangeTheFile(path, input.change);

    // Entered only now, after the change: still the bytes that were read.
    PickByName("Second");
    EXPECT_EQ(view->pane->model().shownLines(),
              (std::vector<sourcepane::ShownLine>{{5, "second;", {1}}, {6, "more;", {2}}}));
    RunLocked(StepAction);
    EXPECT_EQ(view->pane->model().highlightedRegion(), 2u);
    EXPECT_EQ(view->pane->model().headerText(),
              "shown.c \u2014 Second \u2014 step 2 of 2 \u2014 last; Step starts over "
              "\u2014 region 2, line 6");
    PickByName("Third");
    EXPECT_EQ(view->pane->model().shownLines(),
              (std::vector<sourcepane::ShownLine>{{9, "third;", {4}}}));
    PickByName("First");
    EXPECT_EQ(view->pane->model().shownLines(),
              (std::vector<sourcepane::ShownLine>{{2, "first;", {1}}}));
    EXPECT_EQ(view->pane->listNames(), (NameList{"First", "Second", "Third"}));

    ::testing::internal::CaptureStderr();
    RunLocked(ReparseAction);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const std::string section = ReloadingSection(shown);
    EXPECT_EQ(section, InFile(input.complaints, shown));
    view = ViewNamed(shown);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->pane->listNames() == input.names);
    ExpectTheWalkGoesOn();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeInPlaceTest,
    ::testing::Values(
        ChangeInPlaceCase{"TruncatedToNothing", ChangeInPlace::TruncatedToNothing, noProcedure, {}},
        // Cut inside Second: its "@endproc" is gone, so it runs to the end of what is left.
        ChangeInPlaceCase{
            "TruncatedToHalf", ChangeInPlace::TruncatedToHalf, "", {"First", "Second"}},
        ChangeInPlaceCase{
            "RewrittenInPlace", ChangeInPlace::RewrittenInPlace, "", {"First", "Secund", "Third"}},
        ChangeInPlaceCase{"RedirectedInto", ChangeInPlace::RedirectedInto, "", {"Redirected"}}),
    [](const auto& info) { return std::string(info.param.title); });

// --- The layout directory -------------------------------------------------------------------

enum class LayoutDirectory {
    // Hostile or careless layouts, which the loader would take a stack overflow, a hang or
    // minutes over, or which name files outside the directory.
    TenThousandNestedLayouts,
    FiftyThousandLabelsInARow,
    AThousandLabelsInARow,
    TenThousandNestedWidgets,
    PixmapIsANamedPipe,
    PixmapOutsideTheDirectory,
    PixmapUpAndOut,
    Missing,
    PlainFile,
    NotXml,
    LacksAControl,
    TypescriptOfTheWrongKind,
    LayoutIsANamedPipe,
    Unreadable,
    Holding
};

struct LayoutCase {
    const char* title;
    LayoutDirectory kind;
    // Pieces of the one line the program writes about it on standard error.
    std::vector<std::string> messageHas;
    // The text of the layout file, for the directory Holding it.
    std::function<std::string()> layout = nullptr;
    // Why the case cannot be run as root, or null.
    const char* needsAnOrdinaryUser = nullptr;
};

void PrintTo(const LayoutCase& input, std::ostream* output) {
    *output << input.title;
}

std::string BuiltInLayoutWith(const std::string& from, const std::string& to) {
    std::string layout = *PalimboBundle::Get().LookUp("Palimbo.plf");
    const std::size_t found = layout.find(from);
    EXPECT_NE(found, std::string::npos) << from;
    if (found != std::string::npos) {
        layout.replace(found, from.size(), to);
    }
    return layout;
}

// The built-in layout with the control `name` made a `className` instead of a `builtInClass`.
std::function<std::string()> WithControlOfKind(const std::string& name,
                                               const std::string& builtInClass,
                                               const std::string& className) {
    return [=] {
        return BuiltInLayoutWith("class=\"" + builtInClass + "\" name=\"" + name + "\"",
                                 "class=\"" + className + "\" name=\"" + name + "\"");
    };
}

// The built-in layout with `extra` added to the controller's widget.
std::string BuiltInLayoutHolding(const std::string& extra) {
    const std::string controller = "<widget class=\"QWidget\" name=\"controller\">";
    return BuiltInLayoutWith(controller, controller + extra);
}

std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    repeated.reserve(text.size() * static_cast<std::size_t>(times));
    for (int count = 0; count < times; ++count) {
        repeated += text;
    }
    return repeated;
}

std::string NestedLayouts(int depth) {
    return "<widget class=\"QWidget\" name=\"hostile\"><layout class=\"QVBoxLayout\">" +
           Repeated("<item><layout class=\"QVBoxLayout\">", depth) +
           Repeated("</layout></item>", depth) + "</layout></widget>";
}

std::string LabelsInARow(int count) {
    return "<widget class=\"QWidget\" name=\"hostile\"><layout class=\"QHBoxLayout\">" +
           Repeated("<item><widget class=\"QLabel\"/></item>", count) + "</layout></widget>";
}

std::string NestedWidgets(int depth) {
    return Repeated("<widget class=\"QWidget\">", depth) + Repeated("</widget>", depth);
}

std::string LabelShowing(const std::string& path) {
    return "<widget class=\"QLabel\" name=\"picture\"><property name=\"pixmap\"><pixmap>" + path +
           "</pixmap></property></widget>";
}

class BadLayoutDirectoryTest : public ScratchFolderTest,
                               public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        if (GetParam().needsAnOrdinaryUser != nullptr && IsRoot()) {
            GTEST_SKIP() << "skipped when run as root: " << GetParam().needsAnOrdinaryUser;
        }
        ScratchFolderTest::SetUp();
    }
    // Makes what PALIMBO is to name and returns its path.
    std::string makeLayoutDirectory() {
        const std::filesystem::path directory = scratch() / "layout";
        const std::filesystem::path outside = scratch() / "outside.png";
        switch (GetParam().kind) {
        case LayoutDirectory::TenThousandNestedLayouts:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", BuiltInLayoutHolding(NestedLayouts(10000)));
            break;
        case LayoutDirectory::FiftyThousandLabelsInARow:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", BuiltInLayoutHolding(LabelsInARow(50000)));
            break;
        case LayoutDirectory::AThousandLabelsInARow:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", BuiltInLayoutHolding(LabelsInARow(1000)));
            break;
        case LayoutDirectory::TenThousandNestedWidgets:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", BuiltInLayoutHolding(NestedWidgets(10000)));
            break;
        case LayoutDirectory::PixmapIsANamedPipe:
            std::filesystem::create_directory(directory);
            EXPECT_EQ(::mkfifo((directory / "pipe.png").c_str(), 0600), 0);
            // Lets a start-up that waits for a writer go on, so the test fails instead of hanging.
            releaser_ =
                std::make_unique<PipeWriter>((directory / "pipe.png").string(), "", 60s, 3s);
            WriteFile(directory / "Palimbo.plf", BuiltInLayoutHolding(LabelShowing("pipe.png")));
            break;
        case LayoutDirectory::PixmapOutsideTheDirectory:
            std::filesystem::create_directory(directory);
            WriteFile(outside, "an image of the user's, elsewhere");
            WriteFile(directory / "Palimbo.plf",
                      BuiltInLayoutHolding(LabelShowing(outside.string())));
            break;
        case LayoutDirectory::PixmapUpAndOut:
            std::filesystem::create_directory(directory);
            WriteFile(outside, "an image of the user's, elsewhere");
            WriteFile(directory / "Palimbo.plf",
                      BuiltInLayoutHolding(LabelShowing("../outside.png")));
            break;
        case LayoutDirectory::Missing:
            break;
        case LayoutDirectory::PlainFile:
            WriteFile(directory, *PalimboBundle::Get().LookUp("Palimbo.plf"));
            break;
        case LayoutDirectory::NotXml:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", RandomBytes(4096));
            break;
        case LayoutDirectory::LacksAControl:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf",
                      BuiltInLayoutWith("name=\"step\"", "name=\"stride\""));
            break;
        case LayoutDirectory::TypescriptOfTheWrongKind:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf",
                      BuiltInLayoutWith("class=\"QPlainTextEdit\"", "class=\"QListWidget\""));
            break;
        case LayoutDirectory::LayoutIsANamedPipe:
            std::filesystem::create_directory(directory);
            EXPECT_EQ(::mkfifo((directory / "Palimbo.plf").c_str(), 0600), 0);
            // Lets a start-up that waits for a writer go on, so the test fails instead of hanging.
            releaser_ =
                std::make_unique<PipeWriter>((directory / "Palimbo.plf").string(), "", 60s, 3s);
            break;
        case LayoutDirectory::Unreadable:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", *PalimboBundle::Get().LookUp("Palimbo.plf"));
            std::filesystem::permissions(directory / "Palimbo.plf", std::filesystem::perms::none);
            break;
        case LayoutDirectory::Holding:
            std::filesystem::create_directory(directory);
            WriteFile(directory / "Palimbo.plf", GetParam().layout());
            break;
        }
        return directory.string();
    }
    void expectNoWaitForAWriter() {
        if (releaser_) {
            releaser_->giveUp();
            EXPECT_FALSE(releaser_->found()) << "start-up waited for a writer of the layout";
        }
    }

private:
    std::unique_ptr<PipeWriter> releaser_;
};

void ExpectTheMessage(const std::string& line, const std::vector<std::string>& pieces) {
    EXPECT_TRUE(StartsWith(line, "Palimbo: ")) << line;
    for (const auto& piece : pieces) {
        EXPECT_NE(line.find(piece), std::string::npos) << "\"" << piece << "\" not in " << line;
    }
    const std::string ending = "; using the built-in layout\n";
    EXPECT_TRUE(line.size() >= ending.size() &&
                line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
        << line;
}

TEST_P(BadLayoutDirectoryTest, InTheProgramTheBuiltInLayoutTakesOverAndEverythingWorks) {
    const std::string directory = makeLayoutDirectory();
    ::testing::internal::CaptureStderr();
    const StartUpOutcome outcome = StartUpWith({goodFile}, directory);
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    expectNoWaitForAWriter();
    ASSERT_EQ(outcome, StartUpOutcome::WindowsShown);
    // Qt's own warnings about a layout it could build only in part may come too; the program's
    // message is one line of its own.
    std::vector<std::string> ours;
    for (const auto& line : LinesOf(standardError)) {
        if (StartsWith(line, "Palimbo: ")) {
            ours.push_back(line);
        }
    }
    ASSERT_EQ(ours.size(), 1u) << standardError;
    ExpectTheMessage(ours[0], GetParam().messageHas);
    EXPECT_EQ(State().controller->reparse.label(), "Reparse");
    EXPECT_TRUE(StartsWith(TypescriptText(), "Loading file " + goodFile + " ...\n"));
    RunLocked(StepAction);
    EXPECT_EQ(ViewNamed(goodFile)->pane->model().highlightedRegion(), 2u);
}

TEST_P(BadLayoutDirectoryTest, TheProgramSaysWhatIsWrongAndExitsWithZero) {
    const std::string directory = makeLayoutDirectory();
    std::vector<std::string> environment = withoutDisplay;
    environment.push_back("PALIMBO=" + directory);
    const auto run = RunProgram({goodFile}, environment, programTimeoutMilliseconds);
    expectNoWaitForAWriter();
    EXPECT_EQ(run.terminatingSignal, 0) << run.standardError;
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    const auto lines = LinesOf(run.standardError);
    ASSERT_EQ(lines.size(), 2u) << run.standardError;
    ExpectTheMessage(lines[0], GetParam().messageHas);
    EXPECT_EQ(lines[1], noDisplay);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BadLayoutDirectoryTest,
    ::testing::Values(
        LayoutCase{"TenThousandNestedLayouts",
                   LayoutDirectory::TenThousandNestedLayouts,
                   {"Palimbo.plf", "nested more than 64 deep"}},
        LayoutCase{"FiftyThousandLabelsInARow",
                   LayoutDirectory::FiftyThousandLabelsInARow,
                   {"Palimbo.plf", "larger than 1 MiB"}},
        LayoutCase{"AThousandLabelsInARow",
                   LayoutDirectory::AThousandLabelsInARow,
                   {"Palimbo.plf", "more than 500 widgets"}},
        LayoutCase{"TenThousandNestedWidgets",
                   LayoutDirectory::TenThousandNestedWidgets,
                   {"Palimbo.plf", "nested more than 64 deep"}},
        LayoutCase{"PixmapIsANamedPipe",
                   LayoutDirectory::PixmapIsANamedPipe,
                   {"\"pipe.png\"", "not a regular file"}},
        LayoutCase{"PixmapOutsideTheDirectory",
                   LayoutDirectory::PixmapOutsideTheDirectory,
                   {"outside.png\"", "outside its directory"}},
        LayoutCase{"PixmapUpAndOut",
                   LayoutDirectory::PixmapUpAndOut,
                   {"\"../outside.png\"", "outside its directory"}},
        LayoutCase{"MissingDirectory", LayoutDirectory::Missing, {"layout\"", "does not exist"}},
        LayoutCase{"PlainFile", LayoutDirectory::PlainFile, {"layout\"", "is not a directory"}},
        LayoutCase{"NotXml", LayoutDirectory::NotXml, {"Palimbo.plf"}},
        LayoutCase{"LacksAControl", LayoutDirectory::LacksAControl, {"\"step\""}},
        LayoutCase{"TypescriptOfTheWrongKind",
                   LayoutDirectory::TypescriptOfTheWrongKind,
                   {"\"typescript\""}},
        LayoutCase{"LayoutIsANamedPipe",
                   LayoutDirectory::LayoutIsANamedPipe,
                   {"Palimbo.plf", "not a regular file"}},
        LayoutCase{"UnreadableLayout",
                   LayoutDirectory::Unreadable,
                   {"Palimbo.plf"},
                   nullptr,
                   "root may read any file"},
        LayoutCase{"EmptyLayout", LayoutDirectory::Holding, {"Palimbo.plf"}, [] { return ""; }},
        LayoutCase{"ProceduresOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"procedures\"", "QPushButton"},
                   WithControlOfKind("procedures", "QListWidget", "QPushButton")},
        LayoutCase{"ReparseOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"reparse\"", "QListWidget"},
                   WithControlOfKind("reparse", "QPushButton", "QListWidget")},
        LayoutCase{"StepOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"step\"", "QListWidget"},
                   WithControlOfKind("step", "QPushButton", "QListWidget")},
        LayoutCase{"RunOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"run\"", "QPlainTextEdit"},
                   WithControlOfKind("run", "QPushButton", "QPlainTextEdit")},
        LayoutCase{"ExitOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"exit\"", "QLabel"},
                   WithControlOfKind("exit", "QPushButton", "QLabel")},
        LayoutCase{"ExportOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"export\"", "QLabel"},
                   WithControlOfKind("export", "QPushButton", "QLabel")},
        LayoutCase{"BackOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"back\"", "QLabel"},
                   WithControlOfKind("back", "QPushButton", "QLabel")},
        LayoutCase{"PositionOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"position\"", "QPushButton"},
                   WithControlOfKind("position", "QLabel", "QPushButton")},
        // A push button is a button, but not the check box that says whether to reload on save.
        LayoutCase{"WatchOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"watch\"", "QPushButton"},
                   WithControlOfKind("watch", "QCheckBox", "QPushButton")},
        LayoutCase{"LiveOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"live\"", "QLabel"},
                   WithControlOfKind("live", "QToolButton", "QLabel")},
        LayoutCase{"ShowLinkOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"showLink\"", "QLabel"},
                   WithControlOfKind("showLink", "QToolButton", "QLabel")},
        LayoutCase{"SharingOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"sharing\"", "QPushButton"},
                   WithControlOfKind("sharing", "QLabel", "QPushButton")},
        LayoutCase{"NotesOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"notes\"", "QPushButton"},
                   WithControlOfKind("notes", "QLabel", "QPushButton")},
        LayoutCase{"NextOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"next\"", "QPlainTextEdit"},
                   WithControlOfKind("next", "QLabel", "QPlainTextEdit")},
        LayoutCase{"ClockOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"clock\"", "QListWidget"},
                   WithControlOfKind("clock", "QLabel", "QListWidget")},
        LayoutCase{"GoOnOfTheWrongKind",
                   LayoutDirectory::Holding,
                   {"\"goOn\"", "QPushButton"},
                   WithControlOfKind("goOn", "QCheckBox", "QPushButton")},
        LayoutCase{"TypescriptAButton",
                   LayoutDirectory::Holding,
                   {"\"typescript\"", "QPushButton"},
                   WithControlOfKind("typescript", "QPlainTextEdit", "QPushButton")},
        // A second button "step" beside the first: which of them would Step be?
        LayoutCase{"TwoControlsOfOneName",
                   LayoutDirectory::Holding,
                   {"\"step\"", "2 controls"},
                   [] {
                       return BuiltInLayoutWith(
                           "<widget class=\"QPushButton\" name=\"run\">",
                           "<widget class=\"QPushButton\" name=\"step\"/></item><item>"
                           "<widget class=\"QPushButton\" name=\"run\">");
                   }}),
    [](const auto& info) { return std::string(info.param.title); });

// The built-in layout without the items that hold the controls `names`.
std::string BuiltInLayoutWithout(const std::vector<std::string>& names) {
    std::string layout = *PalimboBundle::Get().LookUp("Palimbo.plf");
    for (const std::string& name : names) {
        const std::size_t control = layout.find("name=\"" + name + "\"");
        EXPECT_NE(control, std::string::npos) << name;
        if (control == std::string::npos) {
            continue;
        }
        const std::size_t begin = layout.rfind("<item>", control);
        const std::size_t end = layout.find("</item>", control) + std::string("</item>").size();
        layout.erase(begin, end - begin);
    }
    return layout;
}

// Layouts made before Export, Back, the position line, Reload on save and the presenter's view
// keep working as they did, with no message; the Back keys still go back, Ctrl+T does nothing,
// and Ctrl+S still asks where to export.
TEST_F(ScratchFolderTest, ALayoutWithoutExportBackAndThePositionLineLoadsAsBeforeAndKeysWork) {
    const std::filesystem::path directory = scratch() / "layout";
    std::filesystem::create_directory(directory);
    WriteFile(directory / "Palimbo.plf",
              BuiltInLayoutWithout({"export", "back", "position", "watch", "notes", "next", "clock",
                                    "goOn", "live", "showLink", "sharing"}));

    ::testing::internal::CaptureStderr();
    ASSERT_EQ(StartUpWith({goodFile}, directory.string()), StartUpOutcome::WindowsShown);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(State().controller->exportPage, nullptr);
    EXPECT_EQ(State().controller->back, nullptr);
    EXPECT_EQ(State().controller->position, nullptr);
    EXPECT_EQ(State().controller->watch, nullptr);
    EXPECT_EQ(State().controller->notes, nullptr);
    EXPECT_EQ(State().controller->next, nullptr);
    EXPECT_EQ(State().controller->clock, nullptr);
    EXPECT_EQ(State().controller->goOn, nullptr);
    EXPECT_EQ(State().controller->live, nullptr);
    EXPECT_EQ(State().controller->showLink, nullptr);
    EXPECT_EQ(State().controller->sharing, nullptr);
    const View* view = ViewNamed(goodFile);
    EXPECT_EQ(view->pane->model().highlightedRegion(), 1u);
    RunLocked(StepAction);
    EXPECT_EQ(view->pane->model().highlightedRegion(), 2u);

    QWidget* controller = State().controller->form->widget();
    controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller));
    QTest::keyClick(controller, Qt::Key_Left);
    EXPECT_EQ(view->pane->model().highlightedRegion(), 1u);
    EXPECT_NE(view->pane->model().headerText().find("step 1 of 3"), std::string::npos);
    QTest::keyClick(controller, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(view->pane->model().highlightedRegion(), 1u);

    bool asked = false;
    bool uiLockWasFree = false;
    testsupport::respondToNextFileDialog(
        [&](QFileDialog& dialog) {
            asked = true;
            dialog.reject();
        },
        uiLockWasFree);
    QTest::keyClick(controller, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(toolkit::testing::processEventsUntil(
        [&] { return asked && testsupport::shownFileDialog() == nullptr; },
        std::chrono::seconds(10)));
}

// --- Where a page is exported to ----------------------------------------------------------------

// Reads the named pipe at `path` once `openAfter` has passed: opens it without waiting for a
// writer, then keeps what comes until the writer that came has closed it. Gives up after a
// minute, or when told to.
class PipeReader {
public:
    PipeReader(std::string path, std::chrono::milliseconds openAfter)
        : thread_([this, path = std::move(path), openAfter] { read(path, openAfter); }) {}
    ~PipeReader() {
        givenUp_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // What came through the pipe, once its writer closed it (or nothing came within `patience`).
    std::string text(std::chrono::milliseconds patience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!finished_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        givenUp_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return text_;
    }

private:
    void read(const std::string& path, std::chrono::milliseconds openAfter) {
        const auto start = std::chrono::steady_clock::now();
        while (!givenUp_ && std::chrono::steady_clock::now() - start < openAfter) {
            std::this_thread::sleep_for(5ms);
        }
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            return;
        }
        // Without a writer a read finds nothing at once; once the writer has gone, it finds the
        // end of what it wrote.
        char buffer[65536];
        while (!givenUp_ && std::chrono::steady_clock::now() - start < 60s) {
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            if (count > 0) {
                text_.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (count == 0 && !text_.empty()) {
                finished_ = true;
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        ::close(descriptor);
    }

    std::atomic<bool> givenUp_{false};
    std::atomic<bool> finished_{false};
    std::string text_;
    std::thread thread_;
};

// What stands at a path: its kind and identity.
struct Standing {
    std::filesystem::file_type type = std::filesystem::file_type::not_found;
    ino_t inode = 0;
    nlink_t links = 0;
    mode_t permissions = 0;
    uid_t owner = 0;
    gid_t group = 0;
    dev_t deviceNumber = 0;
};

// What `path` leads to (following links), or not_found.
Standing StandingAt(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {std::filesystem::status(path).type(),
            status.st_ino,
            status.st_nlink,
            static_cast<mode_t>(status.st_mode & 07777),
            status.st_uid,
            status.st_gid,
            status.st_rdev};
}

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page of the good file's walk-through, whole.
void ExpectThePage(const std::string& text, const std::string& where) {
    EXPECT_TRUE(StartsWith(text, "<!DOCTYPE html>")) << where << ": " << text.substr(0, 80);
    EXPECT_NE(text.find("Partition"), std::string::npos) << where;
    EXPECT_TRUE(text.ends_with("</html>\n")) << where;
}

const std::string oldPage = "the page exported before\n";

// Whether an export wrote its page to the target.
enum class Wrote { ThePage, Nothing };

// A target made in the scratch folder: the path to export to, and what must hold afterwards.
struct ExportTarget {
    ExportTarget() = default;
    ExportTarget(std::string path, std::function<void(Wrote)> check)
        : argument(std::move(path)), expectAfter(std::move(check)) {}
    static ExportTarget notMade(std::string why) {
        ExportTarget target;
        target.cannotBeMade = std::move(why);
        return target;
    }

    std::string argument;
    std::function<void(Wrote)> expectAfter = [](Wrote) {};
    // Why it could not be made here (a device node on a system that refuses them), or "".
    std::string cannotBeMade;
};
using MakeTarget = std::function<ExportTarget(const std::filesystem::path& scratch)>;

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

ExportTarget NewFile(const std::filesystem::path& scratch) {
    return {"new.html", [scratch](Wrote) {
                EXPECT_EQ(StandingAt(scratch / "new.html").permissions, 0666 & ~CurrentUmask());
                ExpectThePage(ReadWhole(scratch / "new.html"), "new.html");
            }};
}

// A page kept private, and a reader that had it open before the export: it goes on reading the
// old page whole, as the new one comes in under a new file.
ExportTarget PrivateFile(const std::filesystem::path& scratch) {
    const std::filesystem::path path = scratch / "private.html";
    WriteFile(path, oldPage);
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    const auto oldReader = std::make_shared<std::ifstream>(path, std::ios::binary);
    return {"private.html", [path, oldReader](Wrote) {
                EXPECT_EQ(StandingAt(path).permissions, 0600u);
                ExpectThePage(ReadWhole(path), "private.html");
                const std::string readBefore{std::istreambuf_iterator<char>(*oldReader),
                                             std::istreambuf_iterator<char>()};
                EXPECT_EQ(readBefore, oldPage);
            }};
}

ExportTarget FileOfAnotherUser(const std::filesystem::path& scratch) {
    const std::filesystem::path path = scratch / "theirs.html";
    WriteFile(path, oldPage);
    EXPECT_EQ(::chown(path.c_str(), 1234, 5678), 0) << std::strerror(errno);
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    return {"theirs.html", [path](Wrote) {
                const Standing standing = StandingAt(path);
                EXPECT_EQ(standing.owner, 1234u);
                EXPECT_EQ(standing.group, 5678u);
                EXPECT_EQ(standing.permissions, 0640u);
                ExpectThePage(ReadWhole(path), "theirs.html");
            }};
}

ExportTarget ReadOnlyFile(const std::filesystem::path& scratch) {
    const std::filesystem::path path = scratch / "read-only.html";
    WriteFile(path, oldPage);
    std::filesystem::permissions(path, std::filesystem::perms(0444));
    return {"read-only.html", [path](Wrote) {
                EXPECT_EQ(StandingAt(path).permissions, 0444u);
                EXPECT_EQ(ReadWhole(path), oldPage);
            }};
}

// The link stays a link; the file it leads to gets the page, in its own folder, its mode kept.
ExportTarget LinkToAFile(const std::filesystem::path& scratch) {
    std::filesystem::create_directory(scratch / "pages");
    const std::filesystem::path real = scratch / "pages" / "real.html";
    WriteFile(real, oldPage);
    std::filesystem::permissions(real, std::filesystem::perms(0640));
    std::filesystem::create_symlink("pages/real.html", scratch / "link.html");
    return {"link.html", [scratch, real](Wrote) {
                EXPECT_EQ(std::filesystem::read_symlink(scratch / "link.html"), "pages/real.html");
                EXPECT_EQ(StandingAt(real).permissions, 0640u);
                ExpectThePage(ReadWhole(real), "the link's file");
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "pages"),
                                        std::filesystem::directory_iterator()),
                          1)
                    << "a stray beside the link's file";
            }};
}

ExportTarget LinkToNothing(const std::filesystem::path& scratch) {
    std::filesystem::create_symlink("missing.html", scratch / "dangling.html");
    return {"dangling.html", [scratch](Wrote) {
                EXPECT_TRUE(std::filesystem::is_symlink(scratch / "dangling.html"));
                EXPECT_FALSE(std::filesystem::exists(scratch / "missing.html"));
            }};
}

// Both names show the new page: the file is written in place, not split in two.
ExportTarget HardLinkedFile(const std::filesystem::path& scratch) {
    WriteFile(scratch / "one.html", oldPage);
    std::filesystem::create_hard_link(scratch / "one.html", scratch / "two.html");
    const ino_t inode = StandingAt(scratch / "one.html").inode;
    return {"one.html", [scratch, inode](Wrote) {
                for (const char* name : {"one.html", "two.html"}) {
                    EXPECT_EQ(StandingAt(scratch / name).inode, inode) << name;
                    EXPECT_EQ(StandingAt(scratch / name).links, 2u) << name;
                    ExpectThePage(ReadWhole(scratch / name), name);
                }
            }};
}

ExportTarget Folder(const std::filesystem::path& scratch) {
    std::filesystem::create_directory(scratch / "folder");
    WriteFile(scratch / "folder" / "kept.txt", oldPage);
    return {"folder", [scratch](Wrote) {
                EXPECT_TRUE(std::filesystem::is_directory(scratch / "folder"));
                EXPECT_EQ(ReadWhole(scratch / "folder" / "kept.txt"), oldPage);
            }};
}

ExportTarget EmptyFolderWithASlash(const std::filesystem::path& scratch) {
    std::filesystem::create_directory(scratch / "empty");
    return {"empty/",
            [scratch](Wrote) { EXPECT_TRUE(std::filesystem::is_empty(scratch / "empty")); }};
}

// A device node of the test's own folder, never one of /dev: `major` and `minor` of /dev/null or
// /dev/full, or of no disk at all.
MakeTarget DeviceNode(std::string name, mode_t kind, unsigned major, unsigned minor) {
    return [name = std::move(name), kind, major, minor](const std::filesystem::path& scratch) {
        const std::filesystem::path path = scratch / name;
        const dev_t number = makedev(major, minor);
        if (::mknod(path.c_str(), kind | 0666, number) != 0) {
            return ExportTarget::notMade(std::string("mknod is not permitted here: ") +
                                         std::strerror(errno));
        }
        return ExportTarget{name, [path, number](Wrote) {
                                const Standing standing = StandingAt(path);
                                EXPECT_NE(standing.type, std::filesystem::file_type::regular);
                                EXPECT_EQ(standing.deviceNumber, number);
                            }};
    };
}

// A named pipe with a reader that opens it after `readerOpensAfter`.
MakeTarget PipeReadAfter(std::chrono::milliseconds readerOpensAfter) {
    return [readerOpensAfter](const std::filesystem::path& scratch) {
        const std::filesystem::path path = scratch / "pipe.html";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        auto reader = std::make_shared<PipeReader>(path.string(), readerOpensAfter);
        return ExportTarget{"pipe.html", [path, reader](Wrote wrote) {
                                EXPECT_TRUE(std::filesystem::is_fifo(path));
                                if (wrote == Wrote::ThePage) {
                                    ExpectThePage(reader->text(30s), "what the reader read");
                                }
                            }};
    };
}

ExportTarget Socket(const std::filesystem::path& scratch) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.html"); // relative: the scratch folder is current
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    const std::shared_ptr<void> open(nullptr, [socket](void*) { ::close(socket); });
    return {"socket.html", [scratch, open](Wrote) {
                EXPECT_TRUE(std::filesystem::is_socket(scratch / "socket.html"));
            }};
}

// Where standard output goes while an export runs, and where the test finds what it got.
const std::string standardOutputFile = "standard output";

// A link of the scratch folder's own to the process's standard output, as /dev/stdout is one:
// an export that replaced what it names instead would replace this link, never the machine's.
ExportTarget StandardOutput(const std::filesystem::path& scratch) {
    std::filesystem::create_symlink("/proc/self/fd/1", scratch / "stdout");
    return {"stdout", [scratch](Wrote) {
                EXPECT_EQ(std::filesystem::read_symlink(scratch / "stdout"), "/proc/self/fd/1");
                ExpectThePage(ReadWhole(scratch / standardOutputFile), "standard output");
            }};
}

struct ExportTargetCase {
    const char* title;
    MakeTarget make;
    // Why the program and palimbo-export refuse the target, as their messages say; nothing when
    // they write the page to it.
    std::optional<std::string> programRefuses;
    std::optional<std::string> exportRefuses;
    // Why the case needs root, or null.
    const char* needsRoot = nullptr;
};

void PrintTo(const ExportTargetCase& target, std::ostream* output) {
    *output << target.title;
}

std::vector<ExportTargetCase> ExportTargets() {
    const std::optional<std::string> writes;
    const auto refused = [](const std::string& reason) { return std::optional(reason); };
    // clang-format off
    return {
        {"NewFile", NewFile, writes, writes},
        {"PrivateFileKeepsItsMode", PrivateFile, writes, writes},
        {"FileOfAnotherUserKeepsItsOwner", FileOfAnotherUser, writes, writes,
         "only root may give a file to another user"},
        {"ReadOnlyFile", ReadOnlyFile, refused("the file is read-only"),
         refused("the file is read-only")},
        {"SymbolicLinkToAFile", LinkToAFile, writes, writes},
        {"SymbolicLinkToNothing", LinkToNothing,
         refused("it is a symbolic link to a missing file"),
         refused("it is a symbolic link to a missing file")},
        {"HardLinkedFile", HardLinkedFile, writes, writes},
        {"Folder", Folder, refused("Is a directory"), refused("Is a directory")},
        {"EmptyFolderWithASlash", EmptyFolderWithASlash, refused("Is a directory"),
         refused("Is a directory")},
        {"DeviceLikeDevNull", DeviceNode("null", S_IFCHR, 1, 3), writes, writes},
        {"DeviceLikeDevFull", DeviceNode("full", S_IFCHR, 1, 7),
         refused("No space left on device"), refused("No space left on device")},
        // Major 240 is for local use: no disk answers to it, should the refusal ever fail.
        {"DiskDevice", DeviceNode("disk", S_IFBLK, 240, 0), refused("it is a disk device"),
         refused("it is a disk device")},
        {"NamedPipeBeingRead", PipeReadAfter(0ms), writes, writes},
        // Both wait for the reader as cat would: palimbo-export, and the program on the export's
        // own thread, while its windows go on.
        {"NamedPipeReadLater", PipeReadAfter(300ms), writes, writes},
        {"Socket", Socket, refused("No such device or address"),
         refused("No such device or address")},
        {"StandardOutput", StandardOutput, writes, writes},
    };
    // clang-format on
}

class ExportTargetTest : public ScratchFolderTest,
                         public ::testing::WithParamInterface<ExportTargetCase> {
protected:
    void SetUp() override {
        if (GetParam().needsRoot != nullptr && !IsRoot()) {
            GTEST_SKIP() << "skipped unless run as root: " << GetParam().needsRoot;
        }
        ScratchFolderTest::SetUp();
        target_ = GetParam().make(scratch());
        if (!target_.cannotBeMade.empty()) {
            GTEST_SKIP() << target_.cannotBeMade;
        }
    }
    const ExportTarget& target() const { return target_; }

private:
    ExportTarget target_;
};

// Standard output goes to the scratch folder's file while `run` runs.
void WithStandardOutputInTheScratchFolder(const std::function<void()>& run) {
    std::fflush(stdout);
    const int kept = ::dup(STDOUT_FILENO);
    const int file =
        ::open(standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << std::strerror(errno);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    run();
    std::fflush(stdout);
    ::dup2(kept, STDOUT_FILENO);
    ::close(kept);
}

TEST_P(ExportTargetTest, TheProgramWritesThePageOrSaysWhyNot) {
    ASSERT_EQ(StartUpWith({goodFile}), StartUpOutcome::WindowsShown);
    const std::size_t before = TypescriptText().size();
    std::string said;
    // Until the page is written: the export writes it on a thread of its own.
    WithStandardOutputInTheScratchFolder([&] {
        {
            std::scoped_lock lock(toolkit::uiLock());
            ExportTo(target().argument, State().views);
        }
        said = TypescriptOnceExported(before);
    });
    const std::optional<std::string>& refusal = GetParam().programRefuses;
    EXPECT_EQ(said, "Exporting the walk-through to " + target().argument + " ...\n" +
                        (refusal ? "*** Error trying to write file " + target().argument + ": " +
                                       *refusal + "\n"
                                 : "Exported the walk-through to " + target().argument + "\n"));
    target().expectAfter(refusal ? Wrote::Nothing : Wrote::ThePage);
}

TEST_P(ExportTargetTest, PalimboExportWritesThePageOrSaysWhyNotAndExitsWithOne) {
    const testsupport::ChildRun run =
        testsupport::runChild(PALIMBO_EXPORT_BINARY, {"-o", target().argument, goodFile});
    WriteFile(scratch() / standardOutputFile, run.standardOutput);
    const std::optional<std::string>& refusal = GetParam().exportRefuses;
    ASSERT_TRUE(run.exitedNormally) << run.standardError;
    EXPECT_EQ(run.exitStatus, refusal ? 1 : 0);
    EXPECT_EQ(run.standardError,
              refusal ? "palimbo-export: cannot write " + target().argument + ": " + *refusal + "\n"
                      : "");
    target().expectAfter(refusal ? Wrote::Nothing : Wrote::ThePage);
}

INSTANTIATE_TEST_SUITE_P(Targets, ExportTargetTest, ::testing::ValuesIn(ExportTargets()),
                         [](const auto& info) { return std::string(info.param.title); });

// --- Settings that cannot be kept ---------------------------------------------------------------

enum class SettingsFile {
    NamedPipe,
    FolderIsANamedPipe,
    LockFileIsANamedPipe,
    NotSettings,
    Folder,
    Unreadable
};

struct SettingsCase {
    const char* title;
    SettingsFile kind;
    std::string reason; // why the typescript says a choice is not kept
    const char* needsAnOrdinaryUser = nullptr;
};

void PrintTo(const SettingsCase& input, std::ostream* output) {
    *output << input.title;
}

const std::string notSettings = RandomBytes(4096);

class BadSettingsTest : public ScratchFolderTest,
                        public ::testing::WithParamInterface<SettingsCase> {
protected:
    void SetUp() override {
        if (GetParam().needsAnOrdinaryUser != nullptr && IsRoot()) {
            GTEST_SKIP() << "skipped when run as root: " << GetParam().needsAnOrdinaryUser;
        }
        ScratchFolderTest::SetUp();
    }
    void TearDown() override {
        if (releaser_) {
            releaser_->giveUp();
        }
        releaser_.reset();
        // The folder Palimbo, or the pipe in its place, with whatever the case put there.
        if (!made_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(made_.parent_path(), ignored);
        }
        ScratchFolderTest::TearDown();
    }
    // Makes the case's settings file `file` (Palimbo.conf in a folder Palimbo); a named pipe
    // gets a writer for every reader, after a while, so an opening fails the test instead of
    // hanging it.
    void make(const std::filesystem::path& file) {
        made_ = file;
        const std::filesystem::path folder = file.parent_path();
        std::filesystem::create_directories(folder.parent_path());
        const auto pipeAt = [this](const std::filesystem::path& path) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
            releaser_ = std::make_unique<PipeWriter>(path.string(), "", 600s, 3s, Readers::Every);
        };
        switch (GetParam().kind) {
        case SettingsFile::NamedPipe:
            std::filesystem::create_directory(folder);
            pipeAt(file);
            break;
        case SettingsFile::FolderIsANamedPipe:
            pipeAt(folder);
            break;
        case SettingsFile::LockFileIsANamedPipe:
            std::filesystem::create_directory(folder);
            WriteFile(file, "[views]\narrangement=columns\n");
            pipeAt(file.string() + ".lock");
            break;
        case SettingsFile::NotSettings:
            std::filesystem::create_directory(folder);
            WriteFile(file, notSettings);
            break;
        case SettingsFile::Folder:
            std::filesystem::create_directories(file);
            break;
        case SettingsFile::Unreadable:
            std::filesystem::create_directory(folder);
            WriteFile(file, "[run]\nperiodMilliseconds=1600\n");
            std::filesystem::permissions(file, std::filesystem::perms::owner_write);
            break;
        }
    }
    void expectNoOpening() {
        if (releaser_) {
            releaser_->giveUp();
            EXPECT_FALSE(releaser_->found()) << "a named pipe of the settings was opened";
        }
    }
    // What stands at the settings file is as it was made.
    void expectUntouched(const std::filesystem::path& file) {
        switch (GetParam().kind) {
        case SettingsFile::NamedPipe:
            EXPECT_TRUE(std::filesystem::is_fifo(file));
            break;
        case SettingsFile::FolderIsANamedPipe:
            EXPECT_TRUE(std::filesystem::is_fifo(file.parent_path()));
            break;
        case SettingsFile::LockFileIsANamedPipe:
            EXPECT_EQ(ReadWhole(file), "[views]\narrangement=columns\n");
            EXPECT_TRUE(std::filesystem::is_fifo(file.string() + ".lock"));
            break;
        case SettingsFile::NotSettings:
            EXPECT_EQ(ReadWhole(file), notSettings) << "the file was written over";
            break;
        case SettingsFile::Folder:
            EXPECT_TRUE(std::filesystem::is_directory(file));
            break;
        case SettingsFile::Unreadable:
            std::filesystem::permissions(file, std::filesystem::perms::owner_read,
                                         std::filesystem::perm_options::add);
            EXPECT_EQ(ReadWhole(file), "[run]\nperiodMilliseconds=1600\n");
            break;
        }
    }

private:
    std::filesystem::path made_;
    std::unique_ptr<PipeWriter> releaser_;
};

// In this process, whose settings are in the test binary's own folder: the program starts with
// the defaults, uses a new choice and says in one line why it is not kept.
TEST_P(BadSettingsTest, TheProgramStartsUsesAChoiceAndSaysWhyItIsNotKept) {
    const std::string file = toolkit::Settings().fileName();
    make(file);
    ASSERT_EQ(StartUpWith({goodFile}), StartUpOutcome::WindowsShown);
    EXPECT_EQ(State().runPeriod, 400ms);
    const std::size_t before = TypescriptText().size();
    {
        std::scoped_lock lock(toolkit::uiLock());
        ChangeRunSpeed(SpeedChange::Slower);
    }
    expectNoOpening();
    EXPECT_EQ(State().runPeriod, 800ms);
    EXPECT_EQ(TypescriptText().substr(before),
              "*** The time Run takes a step is used but not kept: cannot keep the setting "
              "run/periodMilliseconds in " +
                  sourcepane::printable(file) + ": " + GetParam().reason + "\n");
    expectUntouched(file);
}

TEST_P(BadSettingsTest, TheProgramStartsAndExitsWithZero) {
    const std::filesystem::path file = scratch() / "config" / "Palimbo" / "Palimbo.conf";
    make(file);
    std::vector<std::string> environment = withoutDisplay;
    environment.push_back("XDG_CONFIG_HOME=" + (scratch() / "config").string());
    const auto run = RunProgram({goodFile}, environment, programTimeoutMilliseconds);
    expectNoOpening();
    EXPECT_EQ(run.terminatingSignal, 0) << run.standardError;
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, noDisplay);
    expectUntouched(file);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingsTest,
    ::testing::Values(SettingsCase{"NamedPipe", SettingsFile::NamedPipe,
                                   "it is not a regular file"},
                      SettingsCase{"FolderIsANamedPipe", SettingsFile::FolderIsANamedPipe,
                                   "its folder is not a folder"},
                      SettingsCase{"LockFileIsANamedPipe", SettingsFile::LockFileIsANamedPipe,
                                   "its lock file is not a regular file"},
                      SettingsCase{"NotSettings", SettingsFile::NotSettings,
                                   "it holds something other than settings"},
                      SettingsCase{"Folder", SettingsFile::Folder, "it is not a regular file"},
                      SettingsCase{"Unreadable", SettingsFile::Unreadable, "it cannot be read",
                                   "root may read any file"}),
    [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace palimbo
