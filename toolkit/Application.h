// The toolkit's process-wide set-up: the application object and the choice of display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QApplication;

namespace toolkit {

// Whether a real display was reached, or the toolkit fell back to drawing off screen.
enum class DisplayKind { Real, Offscreen };

// What the process was started with that bears on the choice of Qt platform plugin.
struct PlatformEnvironment {
    // The platform the user asked for (QT_QPA_PLATFORM, or a -platform argument), if any.
    std::optional<std::string> requestedPlatform;
    bool hasX11Display = false;     // DISPLAY is set and not empty
    bool hasWaylandDisplay = false; // WAYLAND_DISPLAY is set and not empty
    bool waylandSession = false;    // XDG_SESSION_TYPE is "wayland"
};

// The platform list to hand to Qt (QT_QPA_PLATFORM syntax: names tried in order, separated by
// ';'), or nothing to leave the user's own choice alone.
struct PlatformChoice {
    std::optional<std::string> platformList;
    // True when "offscreen" in the list stands only for "no display could be opened".
    bool offscreenIsFallback = false;
};

// Decides the platform: the user's request when there is one; otherwise the display's native
// platform followed by "offscreen", so an unreachable display falls back instead of aborting;
// plain "offscreen" when no display is named at all. Pure: reads nothing itself.
PlatformChoice choosePlatform(const PlatformEnvironment& environment);

// Reads the process's environment and the -platform argument, if any, for choosePlatform.
PlatformEnvironment currentPlatformEnvironment(int argc, char** argv);

// Registers `prepare` to run once before an exit() from a library destroys the process's statics:
// such an exit never comes back through main. Qt calls exit(1) when the connection to the X
// server breaks; a background thread must not then run on in code whose statics are going, so
// this is where it is stopped. When Qt warns that the connection broke (and the application
// object's message hook sees the warning), the preparations run there and then, on the GUI
// thread, before Qt calls exit(). Otherwise they run as one of the process's exit handlers, after
// any statics made since the first registration are gone; also at the normal end, after main
// returns, where they must find nothing left to stop. They run in the order registered, on the
// thread that ends the process, so none may wait for uiLock. Thread-safe.
void prepareForAbruptExit(void (*prepare)());

// Owns the Qt application object; exactly one exists while any element is alive. When no
// display can be opened (no DISPLAY or WAYLAND_DISPLAY, or the platform fails), it falls back to
// the off-screen platform instead of aborting, so paths that show no window still work; the
// caller asks displayKind() before showing windows. QT_QPA_PLATFORM, when given, is respected as
// it stands (an unreachable display named that way still aborts). The command-line arguments are
// the program's own: Qt is given the program name alone, so an argument spelt like a Qt option
// ("-style", "-platform", "--reverse") reaches the program unchanged and never changes Qt's
// behaviour; argc and argv are left as they were. The environment is left as it was found, so
// child processes see the user's own settings. The application does not quit when its last
// window closes. SIGPIPE is ignored from then on, so a write to a standard error that nobody
// reads fails instead of killing the process. While it exists, Qt's messages pass a hook that
// runs the preparations for an abrupt exit (see prepareForAbruptExit) when the display goes.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Offscreen when the toolkit had to fall back; also when the user asked for "offscreen".
    DisplayKind displayKind() const { return displayKind_; }
    // True when the off-screen platform is in use only because no display could be opened.
    bool fellBackToOffscreen() const { return fellBack_; }

private:
    // What Qt is given as its command line; Qt keeps referring to both while the application
    // object lives, so they are declared before it.
    int qtArgumentCount_ = 1;
    std::vector<char*> qtArguments_;
    std::unique_ptr<QApplication> application_;
    DisplayKind displayKind_ = DisplayKind::Real;
    bool fellBack_ = false;
};

} // namespace toolkit
