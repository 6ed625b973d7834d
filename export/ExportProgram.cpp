// palimbo-export's run: the files read as the program reads them, the page written as it is made.
#include "ExportProgram.h"

#include "WalkThroughPage.h"
#include "WorkerProcesses.h"

#include "io/OsError.h"
#include "io/ReplacingFile.h"
#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/annotations/PrintableText.h"
#include "sourcepane/annotations/SourceFile.h"
#include "sourcepane/annotations/TabStops.h"
#include "sourcepane/syntax/Highlighter.h"
#include "sourcepane/syntax/Languages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pageexport {

namespace {

constexpr std::string_view programName = "palimbo-export";

void writeToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void writeMessage(std::string_view text) {
    writeToStandardError(std::string(programName) + ": " + std::string(text) + "\n");
}

// One file's reading: what it gave, its tab stops, and what it had to say, in order.
struct FileReading {
    std::optional<sourcepane::AnnotatedSource> source; // none when it could not be read
    int tabWidth = sourcepane::defaultTabWidth;
    std::vector<std::string> complaints;
};

// Reads the files at once, each on a thread of its own, as the program reads them; in
// command-line order.
std::vector<FileReading> readingsOf(const std::vector<std::string>& names) {
    std::vector<FileReading> readings;
    readings.reserve(names.size());
    for (sourcepane::ReadFile& file : sourcepane::readFilesTogether(names, io::Waiting::MayWait)) {
        FileReading& reading = readings.emplace_back();
        if (file.failure) {
            continue;
        }
        reading.source = std::move(file.source);
        reading.complaints = std::move(file.complaints);
        reading.tabWidth = sourcepane::tabWidthFor(file.name);
        if (std::string warning = sourcepane::languageWarningFor(file.name); !warning.empty()) {
            reading.complaints.push_back(std::move(warning));
        }
    }
    return readings;
}

// Reads every file that can be read; the others are named and left out. The files are read at
// once, each on a thread of its own, as reading is most of the work for large files; what they
// have to say is written afterwards, in command-line order, as if they had been read in turn.
std::vector<ExportedFile> readFiles(const std::vector<std::string>& names) {
    std::vector<FileReading> readings = readingsOf(names);
    std::vector<ExportedFile> files;
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string shownName = sourcepane::printable(names[index]);
        FileReading& reading = readings[index];
        // Each complaint names its file and line ("FILE:LINE: ..."), as the typescript's do.
        for (const std::string& line : reading.complaints) {
            writeToStandardError(line);
        }
        if (!reading.source) {
            writeMessage("Error trying to open file " + shownName);
            continue;
        }
        files.push_back({names[index], std::move(*reading.source), reading.tabWidth});
    }
    return files;
}

bool writeToStandardOutput(std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
    return written == text.size() && std::fflush(stdout) == 0;
}

// Writes a piece of the page to standard output; throws OsError when it cannot.
void writePieceToStandardOutput(std::string_view piece) {
    if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
        throw io::OsError(errno, "standard output");
    }
}

// The page made and written as it is made, to standard output or to the file named. Nothing is
// told a success that is not the whole page: a helper process that fails fails the export, and
// a file named is then left as it was (a page piped out stops where it got to).
int writePage(const std::optional<std::string>& output, std::vector<ExportedFile> files,
              const PageSettings& settings) {
    const bool toStandardOutput = !output || *output == "-";
    const std::string where =
        toStandardOutput ? "the page to standard output" : sourcepane::printable(*output);
    try {
        if (toStandardOutput) {
            writeWalkThroughPage(std::move(files), settings, writePieceToStandardOutput);
            if (std::fflush(stdout) != 0) {
                throw io::OsError(errno, "standard output");
            }
            return exitSuccess;
        }
        // A named pipe is written once its reader comes, as any command-line tool writes one.
        io::replaceFileWith(
            *output,
            [&files, &settings](const io::PieceWriter& write) {
                writeWalkThroughPage(std::move(files), settings, write);
            },
            io::Waiting::MayWait);
        return exitSuccess;
    } catch (const io::OsError& error) {
        writeMessage("cannot write " + where + ": " + error.reason());
    } catch (const WorkerFailed& error) {
        writeMessage("cannot write " + where + ": " + error.what());
    } catch (const std::bad_alloc&) {
        // Caught here, so that the file being made is taken away as the error passes.
        writeMessage("cannot write " + where + ": " + std::strerror(ENOMEM));
    }
    return exitFailure;
}

// The check: what the program would say at start-up about these files (their complaints and
// warnings, the procedures a file lacks, names differing only in case), and the captions and
// notes no step shows as meant, all on standard output; no page.
int runCheck(const ExportCommand& command) {
    std::vector<FileReading> readings = readingsOf(command.files);
    std::string report;
    bool complained = false;
    std::vector<sourcepane::NamedSource> sources;
    for (std::size_t index = 0; index < readings.size(); ++index) {
        const FileReading& reading = readings[index];
        for (const std::string& line : reading.complaints) {
            report += line;
        }
        if (!reading.source) {
            report += std::string(programName) + ": Error trying to open file " +
                      sourcepane::printable(command.files[index]) + "\n";
            complained = true;
            continue;
        }
        complained |= reading.source->complaintCount() > 0;
        sources.push_back({command.files[index], &*reading.source});
    }
    report += sourcepane::missingProcedureLines(sources);
    for (const auto& lines : {sourcepane::namesDifferingOnlyInCase(sources),
                              sourcepane::captionAndNoteWarnings(sources)}) {
        for (const std::string& line : lines) {
            report += line;
        }
    }
    if (!writeToStandardOutput(report)) {
        writeMessage(std::string("cannot write to standard output: ") + std::strerror(errno));
        return exitFailure;
    }
    const bool warned = !report.empty();
    const bool fails = complained || (warned && command.checkFailsOn == CheckFailsOn::Warnings);
    return fails ? exitFailure : exitSuccess;
}

} // namespace

int runExportCommand(const ExportCommand& command) {
    switch (command.request) {
    case ExportRequest::ShowHelp:
        return writeToStandardOutput(exportHelpText()) ? exitSuccess : exitFailure;
    case ExportRequest::ShowVersion:
        return writeToStandardOutput(exportVersionText()) ? exitSuccess : exitFailure;
    case ExportRequest::UsageError:
        writeMessage(sourcepane::printable(command.problem));
        writeToStandardError(exportUsageLine);
        return exitUsageError;
    case ExportRequest::Check:
        return runCheck(command);
    case ExportRequest::Export:
        break;
    }
    std::vector<ExportedFile> files = readFiles(command.files);
    if (files.empty()) {
        writeMessage("no source files found");
        return exitFailure;
    }
    PageSettings settings;
    settings.title = command.title;
    settings.generator = exportVersionText();
    settings.generator.pop_back(); // its "\n"
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    settings.notes = command.notes;
    // This program runs no other thread by now: copies of it may colour long procedures.
    settings.helpers = ColouringHelpers::Processes;
    return writePage(command.output, std::move(files), settings);
}

} // namespace pageexport
