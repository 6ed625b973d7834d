// The background thread that colours the panes' lines: jobs, their hand-back of spans, the queue.
#pragma once

#include "Highlighter.h"

#include <QPromise>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sourcepane {

// A pane's language and its highlighter, shared with its jobs so that it outlives the widget
// while a job still runs.
struct SyntaxWork {
    std::string fileName; // as opened: the language goes by it
    // Made by the first job, on the job thread, and used by jobs only.
    std::unique_ptr<SyntaxHighlighter> highlighter;
};

// Lines coloured before the first chunk goes back (about a screenful), and in each later one.
inline constexpr std::size_t firstSyntaxChunk = 64;
inline constexpr std::size_t laterSyntaxChunk = 512;

// One procedure's lines to colour. The widget fills in the input before handing the job over;
// the job thread reads it after taking the job from its queue. The spans come back in chunks
// from the top, each announced through `done`'s progress, so the first screenful is coloured
// long before a long procedure is done.
class SyntaxJob {
public:
    std::shared_ptr<SyntaxWork> work;
    std::vector<QString> texts;         // the decoded lines, in order
    std::atomic<bool> cancelled{false}; // set by the widget; the job stops between two lines
    QPromise<void> done; // progress: lines coloured so far; finished when done or dropped

    // Adds the spans handed back since the last call to the end of `into` and returns whether
    // every line is in. GUI thread.
    bool takeColouredLines(std::vector<LineSyntax>& into);
    // Hands `chunk` back after the lines handed back before it and empties it; `complete` when
    // it ends the job. Job thread.
    void handBack(std::vector<LineSyntax>& chunk, bool complete);

private:
    // Guards the three below, between the job thread and the GUI thread; taken alone (see the
    // lock table in docs/ARCHITECTURE.md). Every hand-over goes through it, so thread checkers
    // see it.
    std::mutex mutex_;
    std::vector<LineSyntax> lines_; // the first lines' spans, in order
    std::size_t taken_ = 0;         // how many of lines_ the widget has taken
    bool complete_ = false;         // every line is in (none for a plain file)
};

// Queues `job` on the one thread that colours lines for every pane: jobs run one at a time, so
// the highlighters never meet and a burst of enters into four panes costs one core. The thread
// is started by the first job and stopped when the application object goes, or before a
// library's exit() (Qt's, when the display goes) destroys the statics of the syntax library a
// job may be running in; a job queued after that is dropped. Never waits for a job. GUI thread.
void submitSyntaxJob(std::shared_ptr<SyntaxJob> job);

} // namespace sourcepane
