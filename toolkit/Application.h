// The toolkit's process-wide set-up: the application object and the choice of display.
#pragma once

#include <memory>

class QApplication;

namespace toolkit {

// Whether a real display was reached, or the toolkit fell back to drawing off screen.
enum class DisplayKind { Real, Offscreen };

// Owns the Qt application object; exactly one exists while any element is alive. When no
// display can be opened (no DISPLAY or WAYLAND_DISPLAY, or the platform fails), it falls back to
// the off-screen platform instead of aborting, so paths that show no window still work; the
// caller asks displayKind() before showing windows. QT_QPA_PLATFORM, when set, is respected.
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
    std::unique_ptr<QApplication> application_;
    DisplayKind displayKind_ = DisplayKind::Real;
    bool fellBack_ = false;
};

} // namespace toolkit
