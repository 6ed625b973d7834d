// A call handed to the GUI thread by a thread that holds no lock the GUI thread takes.
#pragma once

#include <functional>

class QObject;

namespace toolkit {

// Runs `call` on the GUI thread later, unless `context` has been destroyed by then (Qt drops what
// was posted to it): for a thread that holds no lock the GUI thread then takes, such as a
// background task's or the colouring thread, where queueGuarded's uiLock would order nothing.
// The call is posted, and taken on the GUI thread before it runs, under a lock of its own (see
// the lock table in docs/ARCHITECTURE.md): that is what orders the two threads for a thread
// checker, which does not see inside Qt's event queue, so the call may read whatever the posting
// thread wrote before it posted. It runs without uiLock and unguarded: a call that needs them
// goes through runGuarded. Any thread; never waits but for that lock, held only to post and to
// take. A null context posts nothing.
void postToGuiThread(QObject* context, std::function<void()> call);

} // namespace toolkit
