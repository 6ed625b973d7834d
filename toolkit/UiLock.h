// The lock that guards the program's state and every element; the table of threads and locks.
//
// Threads. Only the GUI thread touches widgets.
//   GUI thread    The main thread, which is the toolkit's event thread. Runs start-up without a
//                 lock (nothing is shown yet and the timer is stopped), then the event loop:
//                 every action (button, key, browser pick) and every queued update (a pane's
//                 redraw, the typescript's flush) through runGuarded, so under uiLock.
//   timer thread  One per AutoRepeat; the program has one, the Run's. Its repeat() is the
//                 program's RepeatStep, which runs through runGuarded, so under uiLock.
//   syntax thread One for every pane (sourcepane/SyntaxThread.h). Colours lines; touches only
//                 its jobs and the highlighters, never the program's state, never uiLock.
//   any thread    that ends the process runs the preparations for an abrupt exit
//                 (toolkit/Application.h); none may wait for uiLock.
//
// Locks, in the order they may be taken: a thread holding one may take only those below it.
//   uiLock                   the program's state (AppState), the elements, every pane's model,
//                            the failure reporter. Held by runGuarded: actions, the timer's
//                            step, queued updates. (toolkit/UiLock.h)
//   TextPane::textMutex_     a text pane's text appended off the GUI thread, and the copy of
//                            what it showed. (toolkit/TextPane.h)
//   AutoRepeat::mutex_       a timer's run: started, generation, deadlines. The timer thread
//                            lets go of it while repeat() runs, so repeat() may take uiLock.
//                            (toolkit/AutoRepeat.h)
//   SyntaxThread's mutex_    the queue of colouring jobs and the one running.
//                            (sourcepane/SyntaxThread.cpp)
//   ExitPreparations::mutex  the preparations for an abrupt exit not run yet; taken under the
//                            syntax thread's when that thread starts. (toolkit/Application.cpp)
//   SyntaxJob::mutex_        the spans a job has handed back. (sourcepane/SyntaxThread.h)
//   the highlighter library  the syntax library's global state: loading a language, its data
//                            directory. (sourcepane/Highlighter.cpp)
// The nestings that occur: uiLock, then one of the next three (an action appends to the
// typescript, stops the timer, or a redraw queues a colouring job); the syntax thread's, then the
// exit preparations'. Every other lock is taken alone. uiLock is never taken recursively.

#pragma once

#include <mutex>

namespace toolkit {

// The lock of the program's state and of every element (see the table above). The GUI thread
// holds it while an action or a queued update runs; the timer's step takes it through the same
// guard. Never locked recursively.
std::mutex& uiLock();

// True on the GUI thread, which is the toolkit's event thread.
bool onGuiThread();

} // namespace toolkit
