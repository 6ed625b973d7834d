// The one colouring thread: its queue, its stop at the end of the process, and each job's run.
#include "SyntaxThread.h"

#include "toolkit/Application.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <iterator>
#include <thread>
#include <utility>

namespace sourcepane {

// Colours lines of source on one background thread and passes the spans back to the GUI thread. A
// submitted job waits in a queue until the thread's loop takes it, runs the highlighter line by
// line and hands back chunks, which the widget collects with takeColouredLines. Each job's own
// mutex covers its spans, while the thread's mutex covers the queue, the running job and the stop
// flag. Stopping cancels all known jobs, then joins the thread.
bool SyntaxJob::takeColouredLines(std::vector<LineSyntax>& into) {
    std::scoped_lock lock(mutex_);
    std::move(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end(),
              std::back_inserter(into));
    // Moved-from entries stay in the list, so its size remains the total coloured: with 64 taken
    // and 512 more handed back, the next call moves entries 64 to 575.
    taken_ = lines_.size();
    return complete_;
}

void SyntaxJob::handBack(std::vector<LineSyntax>& chunk, bool complete) {
    int coloured = 0;
    {
        std::scoped_lock lock(mutex_);
        std::move(chunk.begin(), chunk.end(), std::back_inserter(lines_));
        complete_ = complete;
        coloured = static_cast<int>(lines_.size());
    }
    chunk.clear();
    // Announced after the spans are stored and the lock is released, so whoever reacts to the
    // progress finds them there.
    done.setProgressValue(coloured);
}

namespace {

class SyntaxThread {
public:
    static SyntaxThread& instance() {
        // Never deleted: the thread is joined by stop(), not by a destructor at exit.
        static SyntaxThread* const thread = new SyntaxThread;
        return *thread;
    }

    void submit(std::shared_ptr<SyntaxJob> job) {
        {
            std::scoped_lock lock(mutex_);
            if (stopped_) {
                return;
            }
            // True only for the first job, so the thread is started and the two stop hooks are
            // registered once.
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
                qAddPostRoutine(stopSyntaxThread);
                toolkit::prepareForAbruptExit(stopSyntaxThread);
            }
            // Jobs a later one has replaced are cancelled already and cost nothing.
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    static void stopSyntaxThread() { instance().stop(); }

    void stop() {
        {
            std::scoped_lock lock(mutex_);
            stopped_ = true;
            for (const std::shared_ptr<SyntaxJob>& job : queue_) {
                job->cancelled = true;
            }
            if (running_) {
                running_->cancelled = true;
            }
        }
        // The lock is released by now: run() needs it to see the flag and return, so joining while
        // holding it would deadlock.
        wake_.notify_one();
        // Both hooks may call this; the second finds the thread already joined.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    void run() {
        for (;;) {
            std::shared_ptr<SyntaxJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
                // Jobs still queued at the stop are taken first, already cancelled, so each is
                // still marked finished.
                if (queue_.empty()) {
                    return; // stopped
                }
                job = std::move(queue_.front());
                queue_.pop_front();
                // Set under the lock that covers the removal, so stop() finds a job either in the
                // queue or here.
                running_ = job;
            }
            colour(*job);
            std::scoped_lock lock(mutex_);
            running_.reset();
        }
    }

    // Wraps colourLines so that its early returns also finish the promise.
    static void colour(SyntaxJob& job) {
        job.done.start();
        colourLines(job);
        job.done.finish();
    }

    static void colourLines(SyntaxJob& job) {
        if (job.cancelled) {
            return;
        }
        SyntaxWork& work = *job.work;
        if (!work.highlighter) {
            work.highlighter =
                SyntaxHighlighter::forFileName(work.fileName, defaultSyntaxDataDirectory());
        }
        SyntaxHighlighter& highlighter = *work.highlighter;
        std::vector<LineSyntax> chunk;
        if (highlighter.isPlain()) {
            job.handBack(chunk, true);
            return;
        }
        highlighter.restart();
        job.done.setProgressRange(0, static_cast<int>(job.texts.size()));
        std::size_t chunkSize = firstSyntaxChunk;
        for (const QString& text : job.texts) {
            if (job.cancelled) {
                return;
            }
            chunk.push_back(highlighter.highlightLine(text));
            if (chunk.size() == chunkSize) {
                job.handBack(chunk, false);
                // For 1000 lines, the chunks hold 64, 512 and the remaining 424.
                chunkSize = laterSyntaxChunk;
            }
        }
        job.handBack(chunk, true);
    }

    // Guards the three below, between the GUI thread and the colouring thread; may be taken under
    // uiLock, and the exit preparations' under it (see the lock table in docs/ARCHITECTURE.md).
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<SyntaxJob>> queue_;
    std::shared_ptr<SyntaxJob> running_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace

void submitSyntaxJob(std::shared_ptr<SyntaxJob> job) {
    SyntaxThread::instance().submit(std::move(job));
}

} // namespace sourcepane
