// The one colouring thread: its jobs, what each colours next, and its stop at the end of the
// process.
#include "SyntaxThread.h"

#include "sourcepane/syntax/LineDecoding.h"

#include "toolkit/Application.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <thread>
#include <utility>

namespace sourcepane {

namespace {

void wakeSyntaxThread();

} // namespace

SyntaxJob::SyntaxJob(std::shared_ptr<SyntaxWork> work, std::shared_ptr<const ProcedureLines> lines,
                     std::function<void()> announce)
    : work_(std::move(work)), lines_(std::move(lines)), announce_(std::move(announce)),
      checkpoints_(1) {}

SyntaxJob::~SyntaxJob() = default;

void SyntaxJob::ask(std::size_t first, std::size_t end) {
    {
        std::scoped_lock lock(mutex_);
        end = std::min(end, lines_->size());
        if (first >= end || plain_) {
            return;
        }
        asked_ = ShownLineRange{first, end};
        ++askGeneration_;
    }
    wakeSyntaxThread();
}

std::vector<SyntaxJob::ColouredLine> SyntaxJob::takeColouredLines() {
    std::scoped_lock lock(mutex_);
    announced_ = false;
    return std::exchange(handedBack_, {});
}

bool SyntaxJob::isPlain() const {
    std::scoped_lock lock(mutex_);
    return plain_;
}

bool SyntaxJob::isDone() const {
    std::scoped_lock lock(mutex_);
    return !asked_ && (!run_ || run_->next >= run_->goal) && handedBack_.empty();
}

void SyntaxJob::cancel() {
    std::scoped_lock lock(mutex_);
    cancelled_ = true;
}

bool SyntaxJob::isCancelled() const {
    std::scoped_lock lock(mutex_);
    return cancelled_;
}

SyntaxJob::Work SyntaxJob::work() const {
    std::scoped_lock lock(mutex_);
    if (cancelled_) {
        return Work::None;
    }
    if (asked_ || (run_ && run_->next < run_->askedEnd)) {
        return Work::Asked;
    }
    return run_ && run_->next < run_->goal ? Work::Onward : Work::None;
}

std::size_t SyntaxJob::nextColouredInOrder(std::size_t line) const {
    const auto next = std::upper_bound(
        colouredInOrder_.begin(), colouredInOrder_.end(), line,
        [](std::size_t at, const ShownLineRange& range) { return at < range.begin; });
    return next == colouredInOrder_.end() ? lines_->size() : next->begin;
}

void SyntaxJob::noteColouredInOrder(std::size_t begin, std::size_t end) {
    std::vector<ShownLineRange> merged;
    merged.reserve(colouredInOrder_.size() + 1);
    ShownLineRange added{begin, end};
    for (const ShownLineRange& range : colouredInOrder_) {
        if (range.end < added.begin || range.begin > added.end) {
            merged.push_back(range);
            continue;
        }
        added = {std::min(added.begin, range.begin), std::max(added.end, range.end)};
    }
    merged.insert(std::upper_bound(merged.begin(), merged.end(), added,
                                   [](const ShownLineRange& left, const ShownLineRange& right) {
                                       return left.begin < right.begin;
                                   }),
                  added);
    colouredInOrder_ = std::move(merged);
}

SyntaxJob::Run SyntaxJob::planRun(std::size_t first, std::size_t end) const {
    Run run;
    run.askedEnd = end;
    run.generation = askGeneration_;
    // A run under way that is about to reach the lines goes on: scrolling down a little costs
    // nothing new.
    if (run_ && run_->next <= first && first - run_->next <= askedSyntaxChunk) {
        run.next = run_->next;
        run.state = run_->state;
        run.inOrder = run_->inOrder;
    } else {
        const std::size_t checkpoint = std::min(first / checkpointLines, checkpoints_.size() - 1);
        const std::size_t start = checkpoint * checkpointLines;
        if (first - start <= catchUpLines) {
            run.next = start;
            run.state = checkpoints_[checkpoint];
            run.inOrder = true;
        } else {
            run.next = first > resyncLines ? first - resyncLines : 0;
            run.inOrder = run.next == 0;
        }
    }
    // Onward, up to the lines already coloured in order: colouring them again would tell nothing
    // new.
    const std::size_t onwardEnd = std::min(lines_->size(), end + syntaxLinesOnward);
    run.goal = std::max(end, std::min(onwardEnd, nextColouredInOrder(end)));
    return run;
}

void SyntaxJob::colourChunk() {
    Run run;
    {
        std::scoped_lock lock(mutex_);
        if (cancelled_) {
            return;
        }
        if (asked_) {
            run_ = planRun(asked_->begin, asked_->end);
            asked_.reset();
        }
        if (!run_ || run_->next >= run_->goal) {
            return;
        }
        run = *run_;
    }
    SyntaxWork& work = *work_;
    if (!work.highlighter) {
        work.highlighter =
            SyntaxHighlighter::forFileName(work.fileName, defaultSyntaxDataDirectory());
    }
    SyntaxHighlighter& highlighter = *work.highlighter;
    if (highlighter.isPlain()) {
        std::unique_lock lock(mutex_);
        plain_ = true;
        run_.reset();
        handBack(lock, {});
        return;
    }
    const bool asked = run.next < run.askedEnd;
    const std::size_t chunkEnd =
        std::min(run.goal, run.next + (asked ? askedSyntaxChunk : onwardSyntaxChunk));
    std::vector<ColouredLine> coloured;
    coloured.reserve(chunkEnd - run.next);
    // Another job of the same widget may have used the highlighter since.
    highlighter.setState(run.state);
    const std::size_t chunkBegin = run.next;
    for (std::size_t index = chunkBegin; index < chunkEnd; ++index) {
        if (isCancelled()) {
            return;
        }
        // A line standing for lines left out is no code: it is drawn plain, and the colouring
        // goes on from the line before it.
        if (lines_->linesLeftOutAt(index) > 0) {
            coloured.push_back({index, {}});
        } else {
            coloured.push_back(
                {index, highlighter.highlightLine(shownText(*lines_, index, work.tabWidth))});
        }
        const std::size_t next = index + 1;
        if (run.inOrder && next % checkpointLines == 0 &&
            next / checkpointLines == checkpoints_.size()) {
            checkpoints_.push_back(highlighter.state());
        }
    }
    run.next = chunkEnd;
    run.state = highlighter.state();
    if (run.inOrder) {
        noteColouredInOrder(chunkBegin, chunkEnd);
    }
    std::unique_lock lock(mutex_);
    // A new ask while this chunk was coloured starts its own run; the lines coloured here are
    // good all the same.
    if (run_ && run_->generation == run.generation && !asked_) {
        run_ = run;
    }
    handBack(lock, std::move(coloured));
}

void SyntaxJob::handBack(std::unique_lock<std::mutex>& lock, std::vector<ColouredLine> coloured) {
    std::move(coloured.begin(), coloured.end(), std::back_inserter(handedBack_));
    const bool announce = !announced_;
    announced_ = true;
    lock.unlock();
    if (announce && announce_) {
        announce_();
    }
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
                job->cancel();
                return;
            }
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
                qAddPostRoutine(stopSyntaxThread);
                toolkit::prepareForAbruptExit(stopSyntaxThread);
            }
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    void wake() {
        { std::scoped_lock lock(mutex_); }
        wake_.notify_one();
    }

private:
    static void stopSyntaxThread() { instance().stop(); }

    void stop() {
        {
            std::scoped_lock lock(mutex_);
            stopped_ = true;
            for (const std::shared_ptr<SyntaxJob>& job : jobs_) {
                job->cancel();
            }
        }
        wake_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // The job to colour a chunk of next: one with lines asked for before one going onward, and
    // among those the one after the last served, so every pane's view is coloured in turn.
    // Drops the cancelled jobs. Under mutex_.
    std::shared_ptr<SyntaxJob> nextJob() {
        std::erase_if(jobs_,
                      [](const std::shared_ptr<SyntaxJob>& job) { return job->isCancelled(); });
        std::shared_ptr<SyntaxJob> onward;
        for (std::size_t turn = 0; turn < jobs_.size(); ++turn) {
            const std::size_t index = (lastServed_ + 1 + turn) % jobs_.size();
            const SyntaxJob::Work work = jobs_[index]->work();
            if (work == SyntaxJob::Work::Asked) {
                lastServed_ = index;
                return jobs_[index];
            }
            if (work == SyntaxJob::Work::Onward && !onward) {
                onward = jobs_[index];
            }
        }
        return onward;
    }

    void run() {
        for (;;) {
            std::shared_ptr<SyntaxJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this, &job] {
                    job = stopped_ ? nullptr : nextJob();
                    return stopped_ || job != nullptr;
                });
                if (stopped_) {
                    return;
                }
            }
            job->colourChunk();
        }
    }

    // Guards the members below, between the GUI thread and the colouring thread; may be taken
    // under uiLock, and a job's or the exit preparations' under it (see the lock table in
    // docs/ARCHITECTURE.md).
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<SyntaxJob>> jobs_;
    std::size_t lastServed_ = 0;
    bool stopped_ = false;
    std::thread thread_;
};

void wakeSyntaxThread() {
    SyntaxThread::instance().wake();
}

} // namespace

void submitSyntaxJob(std::shared_ptr<SyntaxJob> job) {
    SyntaxThread::instance().submit(std::move(job));
}

} // namespace sourcepane
