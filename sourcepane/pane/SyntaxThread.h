// The background thread that colours the panes' lines: one job per pane's lines, asked for the
// lines in view, and the thread that serves every pane's job.
#pragma once

#include "sourcepane/annotations/ProcedureLines.h"
#include "sourcepane/annotations/TabStops.h"
#include "sourcepane/syntax/Highlighter.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sourcepane {

// A pane's language and its highlighter, shared with its jobs so that it outlives the widget
// while a job still runs.
struct SyntaxWork {
    std::string fileName;           // as opened: the language goes by it
    int tabWidth = defaultTabWidth; // the file's, so the job colours the text the widget draws
    // Made by the first job, on the job thread, and used by jobs only.
    std::unique_ptr<SyntaxHighlighter> highlighter;
};

// How many lines past the last ones asked for a job colours on its own, at a lower priority than
// any lines asked for: a procedure of up to this many lines is coloured whole, a longer one
// only around where it is looked at, so colouring ends soon after each scroll however long the
// procedure is.
inline constexpr std::size_t syntaxLinesOnward = 4096;
// Lines coloured between two looks at what is asked for: lines asked for come back a chunk at a
// time, and lines asked for by another pane wait at most one onward chunk.
inline constexpr std::size_t askedSyntaxChunk = 64;
inline constexpr std::size_t onwardSyntaxChunk = 256;

// One pane's colouring of one set of lines, from the moment the widget shows them until it shows
// others. The widget asks for the lines it lacks around its view (ask); the job colours them
// first, then onward for syntaxLinesOnward lines, and hands the spans back. The highlighter's
// state carries from line to line, so a line is coloured exactly when the job has coloured every
// line before it in order; the job keeps that state every checkpointLines lines to start from
// there again. A line asked for far beyond what it has coloured in order is coloured from a
// little above it instead (resyncLines), as if that were the top: a comment opened far above
// may then be missed until the lines above are coloured.
class SyntaxJob {
public:
    static constexpr std::size_t checkpointLines = 256;
    static constexpr std::size_t resyncLines = 200;
    // A line asked for at most this far past the last state kept is coloured from that state.
    static constexpr std::size_t catchUpLines = 2048;

    struct ColouredLine {
        std::size_t index = 0;
        LineSyntax spans;
    };

    // `announce` is called on the colouring thread, with no lock held, when lines are handed
    // back and the last announcement has been taken: once per batch, as takeColouredLines()
    // takes everything handed back until then. It must not wait for the GUI thread.
    SyntaxJob(std::shared_ptr<SyntaxWork> work, std::shared_ptr<const ProcedureLines> lines,
              std::function<void()> announce);
    ~SyntaxJob();
    SyntaxJob(const SyntaxJob&) = delete;
    SyntaxJob& operator=(const SyntaxJob&) = delete;

    // The widget's side, on the GUI thread. Asks for lines [first, end) first, then onward:
    // replaces what was asked before. Wakes the colouring thread. Costs nothing more.
    void ask(std::size_t first, std::size_t end);
    // The lines handed back since the last call, in the order coloured.
    std::vector<ColouredLine> takeColouredLines();
    // True when the language colours nothing (a plain file, an unknown one): nothing need be
    // asked for. Known once the job has started.
    bool isPlain() const;
    // True when nothing asked for is left to colour or to take.
    bool isDone() const;
    // Stops the job between two lines and lets the thread drop it. Any thread.
    void cancel();
    bool isCancelled() const;

    // The colouring thread. Whether there is work, and how urgent: lines asked for, or onward.
    enum class Work { None, Asked, Onward };
    Work work() const;
    // Colours the next chunk of lines and hands them back.
    void colourChunk();

private:
    // A run of lines coloured in order from one state.
    struct Run {
        std::size_t next = 0;     // the line coloured next
        std::size_t askedEnd = 0; // lines before this were asked for
        std::size_t goal = 0;     // the run stops here
        SyntaxState state;        // at the start of `next`
        bool inOrder = false;     // the state comes from colouring every line before `next`
        unsigned generation = 0;  // which ask the run serves
    };

    // The run that serves the lines asked for; job thread, under mutex_.
    Run planRun(std::size_t first, std::size_t end) const;
    // Where the lines coloured in order next begin after `line`, or the end.
    std::size_t nextColouredInOrder(std::size_t line) const;
    void noteColouredInOrder(std::size_t begin, std::size_t end);
    // Hands `coloured` back and announces it unless an announcement is not taken yet. Called with
    // mutex_ held; emits after letting it go.
    void handBack(std::unique_lock<std::mutex>& lock, std::vector<ColouredLine> coloured);

    std::shared_ptr<SyntaxWork> work_;
    std::shared_ptr<const ProcedureLines> lines_;
    std::function<void()> announce_;

    // Guards the members below, between the job thread and the GUI thread; taken under the
    // colouring thread's, never the other way round (see the lock table in
    // docs/ARCHITECTURE.md).
    mutable std::mutex mutex_;
    std::optional<ShownLineRange> asked_; // not yet planned
    unsigned askGeneration_ = 0;
    std::optional<Run> run_;
    std::vector<ColouredLine> handedBack_;
    bool announced_ = false; // an announcement not yet taken
    bool plain_ = false;
    bool cancelled_ = false;

    // The job thread's alone: the states kept while colouring in order from the top, one every
    // checkpointLines lines (the first is the top), and the lines coloured in order so far.
    std::vector<SyntaxState> checkpoints_;
    std::vector<ShownLineRange> colouredInOrder_;
};

// Hands `job` to the one thread that colours lines for every pane: it serves lines asked for
// before onward lines, one chunk at a time, so the highlighters never meet and four panes cost
// one core. The thread is started by the first job and stopped when the application object goes,
// or before a library's exit() (Qt's, when the display goes) destroys the statics of the syntax
// library a job may be running in; a job handed over after that is cancelled. A job stays with
// the thread until it is cancelled. Never waits for a job. GUI thread.
void submitSyntaxJob(std::shared_ptr<SyntaxJob> job);

} // namespace sourcepane
