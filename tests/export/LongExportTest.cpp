// A long procedure of varied code exported: the page's bytes as they have always been, however
// its lines are coloured, and a helper process that dies failing the export, never a page cut
// short reported as written.
#include "Subprocess.h"
#include "TemporaryFolder.h"

#include "export/WalkThroughPage.h"

#include "sourcepane/annotations/HelperThreads.h"
#include "sourcepane/syntax/Highlighter.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// `lines` lines of one procedure of C in which hardly a line repeats: names and numbers drawn
// from a fixed sequence, comments of several lines (so many parts of the lines begin inside
// one), strings with escapes, characters, preprocessor lines, a tag every twentieth line and now
// and then lines left out.
std::string variedProcedure(std::size_t lines) {
    std::uint64_t seed = 12345;
    const auto below = [&seed](std::uint64_t count) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return (seed >> 33) % count;
    };
    const auto name = [&below] {
        static const char* const words[] = {"count", "total", "node", "left", "right", "key"};
        return std::string(words[below(6)]) + "_" + std::to_string(below(500));
    };
    std::string text = "int Long(int x) { /* @proc Long */\n";
    std::size_t commentLeft = 0;
    for (std::size_t line = 1; line + 1 < lines; ++line) {
        std::string code;
        const std::uint64_t kind = below(100);
        if (commentLeft > 0) {
            --commentLeft;
            code = commentLeft == 0 ? "     * the end */ " + name() + " = 1;"
                                    : "     * " + name() + " \"no string\" return 0x1f;";
        } else if (kind < 8) {
            commentLeft = 1 + below(40);
            code = "    /* opens " + name();
        } else if (kind < 10 && line + 8 < lines) {
            code = "    // @hide";
            text += code + "\n";
            for (int hidden = 0; hidden < 3; ++hidden, ++line) {
                text += "    " + name() + " = " + std::to_string(below(9999)) + ";\n";
            }
            code = "    // @endhide";
        } else if (kind < 20) {
            code = "    printf(\"" + name() + " %d \\\"q\\\"\\n\", " + name() + ");";
        } else if (kind < 25) {
            code = "#define " + name() + " (" + std::to_string(below(4096)) + "u << 2)";
        } else if (kind < 30) {
            code = "    " + name() + " = '" + (below(2) == 0 ? "\\n" : "z") + "'; // " + name();
        } else if (kind < 40) {
            code = "    if (" + name() + " <= " + std::to_string(below(99)) + ".5e-3) { return " +
                   name() + "; }";
        } else {
            code = "    " + name() + " += " + name() + "[" + std::to_string(below(64)) + "] * " +
                   std::to_string(below(100000)) + ";";
        }
        if (line % 20 == 10 && commentLeft == 0 && code.find('@') == std::string::npos) {
            code += " // @" + std::to_string(line / 20 % 9 + 1);
        }
        text += code + "\n";
    }
    return text + "} /* @endproc */\n";
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    const std::size_t start = text.find(from);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find(to, start + from.size());
    return text.substr(start, end == std::string_view::npos ? 0 : end - start);
}

// The SHA-256 of what colouring writes into a page: its text's rows and its data block.
std::string colouredPartsDigest(std::string_view page) {
    const std::string parts =
        std::string(between(page, "<div id=\"reading\">", "<div id=\"print-steps\">")) +
        std::string(between(page, "<script type=\"application/json\"", "</script>"));
    return QCryptographicHash::hash(QByteArray::fromStdString(parts), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Parsed as palimbo-export parses a file.
pageexport::ExportedFile exportedFile(const std::string& name, const std::string& text) {
    return {name, sourcepane::AnnotatedSource::parse(text, name, {})};
}

constexpr std::size_t fixtureLines = 25000;

// What the exporter wrote for the fixture before its colouring went into parts, helper
// processes and a page written as it is made (the text's rows and the data block, hashed).
constexpr std::string_view digestAsEverWritten =
    "2135c569ae85d47409a0f3a490e4bab4a0cc0c636587a43f82d6dcc0da3f95e1";

TEST(LongExportTest, ThePageIsByteForByteWhatItWasThroughThreadsAndThroughHelperProcesses) {
    const std::string text = variedProcedure(fixtureLines);
    pageexport::PageSettings settings;
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    EXPECT_EQ(
        colouredPartsDigest(pageexport::walkThroughPage({exportedFile("long.c", text)}, settings)),
        digestAsEverWritten)
        << "through threads";
    testsupport::TemporaryFolder folder("long-export");
    writeFile(folder / "long.c", text);
    const testsupport::ChildRun run =
        testsupport::runChild(PALIMBO_EXPORT_BINARY, {(folder / "long.c").string()});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // The page names the file as it was typed: here by its folder too.
    std::string page = run.standardOutput;
    const std::string folderPart = folder.path().string() + "/";
    for (std::size_t at = page.find(folderPart); at != std::string::npos;
         at = page.find(folderPart, at)) {
        page.erase(at, folderPart.size());
    }
    EXPECT_EQ(colouredPartsDigest(page), digestAsEverWritten) << "through palimbo-export";
}

// The children of process `parent`, as the kernel lists them.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                       "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;) {
        children.push_back(child);
    }
    return children;
}

TEST(LongExportTest, AHelperProcessKilledFailsTheExportAndLeavesTheOldPage) {
    if (sourcepane::helperThreads() < 2) {
        GTEST_SKIP() << "one core: the lines are coloured in the exporter itself";
    }
    testsupport::TemporaryFolder folder("long-export");
    writeFile(folder / "long.c", variedProcedure(3 * fixtureLines));
    writeFile(folder / "page.html", "the page before");
    const std::string output = (folder / "page.html").string();
    // The exporter is this process's one child; its children are its helpers: the first one
    // seen is killed.
    std::atomic<bool> done{false};
    std::atomic<bool> killed{false};
    std::thread killer([&done, &killed] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && !killed && std::chrono::steady_clock::now() < deadline) {
            for (const pid_t exporter : childrenOf(::getpid())) {
                const std::vector<pid_t> helpers = childrenOf(exporter);
                killed = !helpers.empty() && ::kill(helpers.front(), SIGKILL) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const testsupport::ChildRun run =
        testsupport::runChild(PALIMBO_EXPORT_BINARY, {(folder / "long.c").string(), "-o", output});
    done = true;
    killer.join();
    ASSERT_TRUE(killed) << "no helper process was seen";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "palimbo-export: cannot write " + output +
                                     ": a helper process was killed by signal 9 (Killed)\n");
    EXPECT_EQ(readFile(folder / "page.html"), "the page before");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2U) << "no temporary file is left";
}

} // namespace
