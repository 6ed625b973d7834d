// Runs the program's own start-up in this process, then drives it and times what the user sees.
//
//   palimbo_probe step --procedure NAME [--from NAME] --steps COUNT [--cap SECONDS] FILE...
//       Starts up and waits until the process is quiet (syntax colouring done); or, with
//       --from, picks that procedure at once and waits for quiet then. Then picks NAME: the time
//       from the pick to every pane painted ("entered"), to quiet, and the resident memory
//       before and after. Then times COUNT Step presses, each from the press to every pane
//       repainted, and says how many steps the first pass through the regions takes, and the
//       process's peak resident memory, start-up included.
//   palimbo_probe pick --procedure NAME --from NAME [--fit] --steps COUNT [--cap SECONDS] FILE...
//       Starts up, with fit kept on in the settings for --fit as its key would have kept it, and
//       waits for quiet. Then COUNT times picks FROM and NAME in turn, each pick of NAME timed
//       from the press to the panes settled: painted, the room shared again (and with fit the
//       text fitted) and painted as that left them; then times COUNT Step presses, each from the
//       press to every pane repainted. Says the step the panes' text took.
//   palimbo_probe export --procedure NAME [--from NAME] [--cap SECONDS] FILE...
//       Starts up as step does and picks NAME, waits for quiet, presses Export… and answers the
//       save dialog with export-probe.html in the current folder, as a user's Save does, and
//       presses Step right after: the time from the Save to every pane repainted after that
//       Step, and to the typescript's line that says the page was written; the page's size and
//       the peak resident memory.
//   palimbo_probe sharing --procedure NAME [--from NAME] [--cap SECONDS] FILE...
//       Starts up as step does, picks NAME and waits for quiet. Presses Reparse with a Step press
//       queued right behind it, as a key pressed at once waits behind the click: the time from
//       the press to every pane repainted after that Step, not sharing. Then presses Share live
//       (on a free port of the loopback) the same way: the time from the press to the Step's
//       answer, and to the page served (the typescript says the link); then Reparse again, now
//       sharing: the time to the Step's answer, and to the new page made for the viewers (the
//       controller no longer says it is being made). The peak resident memory.
//   palimbo_probe timer --procedure NAME [--period MILLISECONDS] FILE...
//       Keeps the run's period (default 400) in the settings, as [ and ] would have in an
//       earlier run, and starts up with it; picks NAME, waits for quiet and presses Run. Each
//       region is stamped twice: when the timer asks the first pane to show it, and when every
//       pane's widget has painted it.
//   palimbo_probe parts FILE...
//       Times, each once and in this order, the parts a start-up is made of beyond the
//       application object (timed in main, before the mode runs): the first widgets of the kinds
//       the controller holds (a button, a list, a text edit), which pay for the style and the
//       widgets' first use; then the controller's layout checked and built with those paid; the
//       desktop's fixed-width font resolved and measured; each file read and parsed; each file's
//       highlighter made (its language's tables read, which the program does on its colouring
//       thread, off the path to the first painted window).
//   palimbo_probe reparses --count COUNT --every EVERY FILE...
//       Presses Reparse COUNT times, each time until the new panes have painted, and records
//       the resident memory before the first press and after every EVERY presses.
//   palimbo_probe share --procedure NAME --viewers COUNT --steps STEPS --load SCRIPT
//                       [--python PYTHON] FILE...
//       Starts up, picks NAME, waits for quiet and times STEPS Step presses (press to every pane
//       repainted) while not sharing. Then presses Share live (on a free port of the loopback),
//       has SCRIPT (bench/share_load.py) open COUNT viewers, reads the resident memory before
//       and after they joined, and times STEPS Step presses again, each followed by the wait
//       for every viewer to have its message: the press to every pane repainted, and the press
//       to each viewer's message (the script stamps them on the same clock).
//   palimbo_probe attack --procedure NAME --load SCRIPT --seconds SECONDS [--python PYTHON]
//                        FILE...
//       Starts up, picks NAME, shares, and reads the resident memory; has SCRIPT attack the port
//       for SECONDS while Step is pressed every 200 ms (each timed as above); waits out the
//       server's request deadline and reads the memory again.
//
// Each prints one JSON object on standard output. A wait for quiet gives up after --cap seconds
// (default 60) and reports -1. Buttons are pressed as a user would press them
// (QAbstractButton::click), so the toolkit runs the action on the GUI thread under uiLock.
#include "BenchSupport.h"

#include "io/SourceStream.h"
#include "sourcepane/annotations/AnnotatedSource.h"
#include "sourcepane/pane/SourceView.h"
#include "sourcepane/pane/Zoom.h"
#include "sourcepane/syntax/Highlighter.h"
#include "src/Controller.h"
#include "src/Palimbo.h"
#include "src/PalimboBundle.h"
#include "src/ShareLive.h"
#include "toolkit/Application.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/Settings.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using bench::Clock;
using palimbo::State;

struct Arguments {
    std::string mode;
    int count = 0;
    int every = 1;
    std::chrono::milliseconds cap{60000};
    std::chrono::milliseconds period = palimbo::defaultRunPeriod;
    std::string procedure;
    std::string fromProcedure;
    bool fit = false;
    std::string loadScript;
    std::string python = "/usr/bin/python3";
    int viewers = 0;
    int seconds = 0;
    std::vector<std::string> files;
};

Arguments parseArguments(int argc, char** argv) {
    if (argc < 2) {
        throw std::invalid_argument("no mode given");
    }
    Arguments arguments;
    arguments.mode = argv[1];
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if ((argument == "--steps" || argument == "--count") && hasValue) {
            arguments.count = std::atoi(argv[++index]);
        } else if (argument == "--every" && hasValue) {
            arguments.every = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--period" && hasValue) {
            arguments.period = std::chrono::milliseconds(std::atoi(argv[++index]));
        } else if (argument == "--cap" && hasValue) {
            arguments.cap = std::chrono::seconds(std::atoi(argv[++index]));
        } else if (argument == "--procedure" && hasValue) {
            arguments.procedure = argv[++index];
        } else if (argument == "--from" && hasValue) {
            arguments.fromProcedure = argv[++index];
        } else if (argument == "--fit") {
            arguments.fit = true;
        } else if (argument == "--python" && hasValue) {
            arguments.python = argv[++index];
        } else if (argument == "--load" && hasValue) {
            arguments.loadScript = argv[++index];
        } else if (argument == "--viewers" && hasValue) {
            arguments.viewers = std::atoi(argv[++index]);
        } else if (argument == "--seconds" && hasValue) {
            arguments.seconds = std::atoi(argv[++index]);
        } else {
            arguments.files.push_back(argument);
        }
    }
    if (arguments.files.empty()) {
        throw std::invalid_argument("no files given");
    }
    return arguments;
}

sourcepane::SourceView& sourceView(const palimbo::View& view) {
    auto* widget = qobject_cast<sourcepane::SourceView*>(view.pane->widget());
    if (widget == nullptr) {
        throw std::runtime_error("a pane's widget is not a source view");
    }
    return *widget;
}

// The widgets whose paint shows every pane, read under uiLock like every read of the state.
std::vector<QWidget*> paneViewports() {
    std::scoped_lock lock(toolkit::uiLock());
    std::vector<QWidget*> viewports;
    for (const auto& view : State().views) {
        viewports.push_back(sourceView(view).viewport());
    }
    return viewports;
}

// The widget of one of the controller's buttons, to click as the user would.
QAbstractButton& button(const toolkit::Button& handle) {
    auto* found = qobject_cast<QAbstractButton*>(handle.widget());
    if (found == nullptr) {
        throw std::runtime_error("the controller's button is gone");
    }
    return *found;
}

void waitOrThrow(bench::PaintWatch& watch, const std::vector<QWidget*>& widgets, const char* what) {
    if (!watch.waitUntilPainted(widgets)) {
        throw std::runtime_error(std::string("never painted: ") + what);
    }
}

// Milliseconds from `from` to the start of the quiet, or -1 when it never came within the cap.
double millisecondsToQuiet(Clock::time_point from, const Arguments& arguments) {
    const auto quiet = bench::waitUntilQuiet(from, arguments.cap);
    return quiet ? bench::millisecondsBetween(from, *quiet) : -1.0;
}

// The program's own start-up, as ProgramEntry runs it, up to both windows painted, then quiet
// unless a --from procedure is to be entered at once (which stops the colouring of the first).
void startUp(const Arguments& arguments, bench::PaintWatch& watch) {
    const auto started = Clock::now();
    palimbo::SetFileArguments(arguments.files);
    palimbo::CreateRepeater();
    if (palimbo::StartUp() != palimbo::StartUpOutcome::WindowsShown) {
        throw std::runtime_error("start-up ended without showing the windows");
    }
    std::vector<QWidget*> windows = paneViewports();
    windows.push_back(State().controller->form->widget());
    windows.push_back(State().viewsFrame->widget());
    waitOrThrow(watch, windows, "the windows after start-up");
    if (arguments.fromProcedure.empty()) {
        millisecondsToQuiet(started, arguments);
    }
}

// Picks `name` in the browser as a click on its cell would, and waits for the panes to show it.
void pick(const std::string& name, bench::PaintWatch& watch) {
    const auto& names = State().names;
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        throw std::runtime_error("no procedure " + name);
    }
    watch.reset();
    State().controller->procedures.selectOnly(static_cast<int>(found - names.begin()));
    {
        std::scoped_lock lock(toolkit::uiLock());
        palimbo::PickAction(*State().controller->form);
    }
    waitOrThrow(watch, paneViewports(), "the panes after the pick");
}

// Presses Step `count` times, each timed from the press to every pane repainted.
std::vector<double> timeSteps(int count, bench::PaintWatch& watch) {
    const std::vector<QWidget*> viewports = paneViewports();
    QAbstractButton& step = button(State().controller->step);
    std::vector<double> steps;
    for (int press = 0; press < count; ++press) {
        watch.reset();
        const auto pressed = Clock::now();
        step.click();
        waitOrThrow(watch, viewports, "the panes after a step");
        steps.push_back(bench::millisecondsBetween(pressed, Clock::now()));
    }
    return steps;
}

// Runs the event loop until `done` holds, looking every 10 ms; false when `cap` passed first.
template <typename Done> bool runEventLoopUntil(Done done, std::chrono::milliseconds cap) {
    const auto deadline = Clock::now() + cap;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || Clock::now() >= deadline) {
            loop.quit();
        }
    });
    poll.start(10);
    if (!done()) {
        loop.exec();
    }
    return done();
}

// The time a user waits for what a click changes: each pane painted, then the room's update run
// (sharing the room again, fitting the text) and whatever it changed painted too: the posted
// paints are taken, as the event loop would, until none is left.
void waitUntilSettled(bench::PaintWatch& watch) {
    waitOrThrow(watch, paneViewports(), "the panes after the click");
    const auto settled = [] {
        std::scoped_lock lock(toolkit::uiLock());
        return !State().paneRoom->isUpdatePending();
    };
    if (!runEventLoopUntil(settled, std::chrono::seconds(10))) {
        throw std::runtime_error("the room never settled");
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Picks FROM and NAME in turn, the picks of NAME timed to the panes settled; then the steps.
void runPicks(const Arguments& arguments, bench::PaintWatch& watch) {
    // The settings folder is the benchmark's, shared by every probe it runs: fit is set for this
    // run and off again after it.
    palimbo::KeepFitText(arguments.fit);
    startUp(arguments, watch);
    std::vector<double> picks;
    for (int count = 0; count < arguments.count; ++count) {
        pick(arguments.fromProcedure, watch);
        waitUntilSettled(watch);
        const auto picked = Clock::now();
        pick(arguments.procedure, watch);
        waitUntilSettled(watch);
        picks.push_back(bench::millisecondsBetween(picked, Clock::now()));
    }
    millisecondsToQuiet(Clock::now(), arguments);
    const std::vector<double> steps = timeSteps(arguments.count, watch);
    std::printf("{\"text_step\": %d, %s, %s}\n", sourcepane::paneTextStep(),
                bench::jsonArray("pick_ms", picks).c_str(),
                bench::jsonArray("step_ms", steps).c_str());
    palimbo::KeepFitText(false);
}

void runSteps(const Arguments& arguments, bench::PaintWatch& watch) {
    startUp(arguments, watch);
    if (!arguments.fromProcedure.empty()) {
        pick(arguments.fromProcedure, watch);
        millisecondsToQuiet(Clock::now(), arguments);
    }
    const long residentBefore = bench::residentKibibytes();
    const auto picked = Clock::now();
    pick(arguments.procedure, watch);
    const double entered = bench::millisecondsBetween(picked, Clock::now());
    const double quiet = millisecondsToQuiet(picked, arguments);
    const long residentAfter = bench::residentKibibytes();
    // The pick showed the first region; the steps until the list refills show the others, each
    // on lines no step has painted yet.
    std::size_t firstPassSteps = 0;
    {
        std::scoped_lock lock(toolkit::uiLock());
        firstPassSteps = State().remainingRegions.size();
    }
    const std::vector<double> steps = timeSteps(arguments.count, watch);
    std::printf("{\"entered_ms\": %.3f, \"quiet_ms\": %.3f, \"rss_before_kib\": %ld, "
                "\"rss_after_kib\": %ld, \"peak_kib\": %ld, \"first_pass_steps\": %zu, %s}\n",
                entered, quiet, residentBefore, residentAfter, bench::peakResidentKibibytes(),
                firstPassSteps, bench::jsonArray("step_ms", steps).c_str());
}

// The save dialog shown now, or null.
QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void runExport(const Arguments& arguments, bench::PaintWatch& watch) {
    startUp(arguments, watch);
    if (!arguments.fromProcedure.empty()) {
        pick(arguments.fromProcedure, watch);
    }
    pick(arguments.procedure, watch);
    millisecondsToQuiet(Clock::now(), arguments);
    if (State().controller->exportPage == nullptr) {
        throw std::runtime_error("the controller has no Export… button");
    }
    const std::string page = "export-probe.html";
    // The dialog answers with the page's whole path.
    const std::string exported =
        "Exported the walk-through to " + std::filesystem::absolute(page).string() + "\n";
    const std::vector<QWidget*> viewports = paneViewports();
    QAbstractButton& step = button(State().controller->step);
    std::optional<Clock::time_point> saved;
    bool stepped = false;
    // The dialog runs its own event loop; the answer is given from inside it, as a click on
    // Save is, and the Step press waits in the queue behind it, as a key pressed at once does.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        QFileDialog* dialog = shownFileDialog();
        if (dialog == nullptr) {
            return;
        }
        answer.stop();
        dialog->selectFile(QString::fromStdString(page));
        QTimer::singleShot(0, &step, [&] {
            watch.reset();
            step.click();
            stepped = true;
        });
        saved = Clock::now();
        static_cast<QDialog*>(dialog)->accept();
    });
    answer.start(10);
    button(*State().controller->exportPage).click();
    if (!runEventLoopUntil([&] { return stepped; }, arguments.cap)) {
        throw std::runtime_error("no Step during the export within the cap");
    }
    waitOrThrow(watch, viewports, "the panes after the Step during the export");
    const double stepAnswered = bench::millisecondsBetween(*saved, Clock::now());
    const auto written = [&] {
        const std::string text = State().controller->typescript.text();
        return text.size() >= exported.size() &&
               text.compare(text.size() - exported.size(), exported.size(), exported) == 0;
    };
    if (!runEventLoopUntil(written, arguments.cap)) {
        throw std::runtime_error("the typescript never said the page was written");
    }
    const double pageWritten = bench::millisecondsBetween(*saved, Clock::now());
    std::error_code error;
    const auto pageBytes = std::filesystem::file_size(page, error);
    std::printf("{\"step_answered_ms\": %.3f, \"exported_ms\": %.3f, \"page_bytes\": %llu, "
                "\"peak_kib\": %ld}\n",
                stepAnswered, pageWritten, static_cast<unsigned long long>(error ? 0 : pageBytes),
                bench::peakResidentKibibytes());
}

// Stamps the moment each pane's widget has finished painting a highlight it had not painted
// before: the moment that region is on the screen. The timer files' regions are one line each,
// on consecutive lines, so the highlighted line's number tells the regions apart.
class ShownRegionWatch : public QObject {
public:
    explicit ShownRegionWatch(const std::vector<sourcepane::SourceView*>& views) {
        for (auto* view : views) {
            views_[view->viewport()] = view;
            view->viewport()->installEventFilter(this);
        }
    }
    ~ShownRegionWatch() override {
        for (const auto& [viewport, view] : views_) {
            view->viewport()->removeEventFilter(this);
        }
    }
    ShownRegionWatch(const ShownRegionWatch&) = delete;
    ShownRegionWatch& operator=(const ShownRegionWatch&) = delete;

    // When every pane had painted the highlight of file line `lineNumber`; nullopt if one never
    // did (its widget skipped that region).
    std::optional<Clock::time_point> shownAt(std::uint32_t lineNumber) const {
        Clock::time_point latest{};
        for (const auto& [viewport, lines] : paintedAt_) {
            const auto found = lines.find(lineNumber);
            if (found == lines.end()) {
                return std::nullopt;
            }
            latest = std::max(latest, found->second);
        }
        if (paintedAt_.size() != views_.size()) {
            return std::nullopt;
        }
        return latest;
    }

protected:
    // Lets the widget paint first, then stamps: the paint is done when the stamp is taken.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        // The scroll area paints its viewport from an event filter of its own, so the event goes
        // on through the other filters, this one left out, and is done when sendEvent returns.
        watched->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        watched->installEventFilter(this);
        const auto painted = Clock::now();
        const sourcepane::SourceView& view = *views_.at(watched);
        if (!view.highlightedRanges().empty()) {
            const auto line =
                view.lineNumber(static_cast<int>(view.highlightedRanges().front().begin));
            paintedAt_[watched].emplace(line, painted);
        }
        return true;
    }

private:
    std::map<const QObject*, sourcepane::SourceView*> views_;
    std::map<const QObject*, std::map<std::uint32_t, Clock::time_point>> paintedAt_;
};

void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool isRunning() {
    std::scoped_lock lock(toolkit::uiLock());
    return State().running;
}

void runTimer(const Arguments& arguments, bench::PaintWatch& watch) {
    palimbo::KeepRunPeriod(arguments.period);
    startUp(arguments, watch);
    if (State().runPeriod != arguments.period) {
        throw std::runtime_error("start-up did not take the period kept in the settings");
    }
    const auto period = arguments.period;
    pick(arguments.procedure, watch);
    millisecondsToQuiet(Clock::now(), arguments);
    std::vector<sourcepane::SourceView*> views;
    std::uint32_t firstLine = 0;
    {
        std::scoped_lock lock(toolkit::uiLock());
        for (const auto& view : State().views) {
            views.push_back(&sourceView(view));
        }
        // The run starts with the region after the one the pick showed; the others follow line
        // by line.
        if (State().remainingRegions.empty()) {
            throw std::runtime_error("the pick left no region to run through");
        }
        const auto region = State().remainingRegions.front();
        const sourcepane::ProcedureLines& lines = State().views.front().pane->model().lines();
        const auto shown = lines.linesOfRegion(region);
        if (shown.empty()) {
            throw std::runtime_error("the first pane does not show the run's first region");
        }
        firstLine = lines.lineNumber(shown.front().begin);
    }
    ShownRegionWatch shown(views);
    // Called in at() on the timer's thread under uiLock; read back once the run is over.
    std::vector<Clock::time_point> askedAt;
    State().views.front().pane->setRegionObserver(
        [&askedAt](palimbo::RegionNumber) { askedAt.push_back(Clock::now()); });

    const auto pressed = Clock::now();
    button(State().controller->run).click();
    // The GUI thread waits in its event loop, as it does in the program, and looks every 10 ms
    // whether the run has ended; then lets the last region's paints through.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!isRunning()) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();
    runEventLoopFor(std::chrono::milliseconds(200));

    std::scoped_lock lock(toolkit::uiLock());
    State().views.front().pane->setRegionObserver({});
    std::vector<double> asked;
    std::vector<double> painted;
    int neverShown = 0;
    for (std::size_t index = 0; index < askedAt.size(); ++index) {
        const auto due = pressed + static_cast<int>(index) * period;
        asked.push_back(bench::millisecondsBetween(due, askedAt[index]));
        if (const auto at = shown.shownAt(firstLine + static_cast<std::uint32_t>(index))) {
            painted.push_back(bench::millisecondsBetween(due, *at));
        } else {
            ++neverShown;
        }
    }
    std::printf("{\"never_shown\": %d, %s, %s}\n", neverShown,
                bench::jsonArray("asked_ms", asked).c_str(),
                bench::jsonArray("painted_ms", painted).c_str());
}

// Milliseconds `part` takes.
template <typename Part> double millisecondsOf(Part&& part) {
    const auto started = Clock::now();
    part();
    return bench::millisecondsBetween(started, Clock::now());
}

void runParts(const Arguments& arguments, double applicationMs) {
    const double widgets = millisecondsOf([] {
        QWidget parent;
        new QPushButton(QStringLiteral("Step"), &parent);
        new QListView(&parent);
        new QPlainTextEdit(&parent);
    });
    const double layout = millisecondsOf([] {
        toolkit::ResourcePath builtIn;
        builtIn.addBundle(palimbo::PalimboBundle::Get());
        if (std::holds_alternative<toolkit::LayoutError>(palimbo::LoadController(builtIn))) {
            throw std::runtime_error("the built-in layout does not load");
        }
    });
    const double font = millisecondsOf([] {
        const QFont fixed = sourcepane::desktopFixedFont();
        if (QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0')) <= 0) {
            throw std::runtime_error("the fixed-width font has no width");
        }
    });
    double parse = 0;
    double highlighters = 0;
    for (const std::string& file : arguments.files) {
        parse += millisecondsOf([&file] {
            auto stream = io::SourceStream::open(file);
            stream.readWith([&file](std::string_view bytes) {
                return sourcepane::AnnotatedSource::parse(bytes, file, {}).procedureNames().size();
            });
        });
        highlighters += millisecondsOf([&file] {
            sourcepane::SyntaxHighlighter::forFileName(file,
                                                       sourcepane::defaultSyntaxDataDirectory());
        });
    }
    std::printf("{\"application_ms\": %.3f, \"widgets_ms\": %.3f, \"layout_ms\": %.3f, "
                "\"font_ms\": %.3f, \"parse_ms\": %.3f, \"highlighters_ms\": %.3f}\n",
                applicationMs, widgets, layout, font, parse, highlighters);
}

void runReparses(const Arguments& arguments, bench::PaintWatch& watch) {
    startUp(arguments, watch);
    std::vector<double> resident{static_cast<double>(bench::residentKibibytes())};
    std::vector<double> reparses;
    QAbstractButton& reparse = button(State().controller->reparse);
    for (int count = 1; count <= arguments.count; ++count) {
        watch.reset();
        const auto pressed = Clock::now();
        reparse.click();
        waitOrThrow(watch, paneViewports(), "the panes after a reparse");
        reparses.push_back(bench::millisecondsBetween(pressed, Clock::now()));
        if (count % arguments.every == 0) {
            resident.push_back(static_cast<double>(bench::residentKibibytes()));
        }
    }
    std::printf("{%s, %s}\n", bench::jsonArray("rss_kib", resident).c_str(),
                bench::jsonArray("reparse_ms", reparses).c_str());
}

// --- Share live -------------------------------------------------------------------------------

// The share on any free port of the loopback, for as many viewers as the load brings.
void keepShareSettings(int viewers) {
    toolkit::Settings settings;
    settings.setInteger("share/port", 0);
    settings.setText("share/interface", "127.0.0.1");
    settings.setInteger("share/viewers", std::max(viewers + 10, 500));
}

void startSharing() {
    std::scoped_lock lock(toolkit::uiLock());
    palimbo::ShareLiveAction(*State().controller->form);
    if (!State().liveShare->isSharing()) {
        throw std::runtime_error("Share live did not start");
    }
}

// Presses Step and waits until every pane has painted it; the milliseconds that took.
double timedStep(bench::PaintWatch& watch, const std::vector<QWidget*>& viewports) {
    watch.reset();
    const auto pressed = Clock::now();
    button(State().controller->step).click();
    waitOrThrow(watch, viewports, "the panes after a step");
    return bench::millisecondsBetween(pressed, Clock::now());
}

// Runs the event loop for `time`, so the share's thread and the syntax thread settle.
void settle(std::chrono::milliseconds time) {
    const auto until = Clock::now() + time;
    runEventLoopUntil([until] { return Clock::now() >= until; }, time + time);
}

// The load script, its lines read as they come.
class LoadScript {
public:
    LoadScript(const std::string& python, const std::string& script, const QStringList& arguments) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_, [this] {
            while (process_.canReadLine()) {
                lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed().toStdString());
            }
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromStdString(python),
                       QStringList{QString::fromStdString(script)} + arguments);
        if (!process_.waitForStarted(10000)) {
            throw std::runtime_error("the load script did not start");
        }
    }
    ~LoadScript() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    LoadScript(const LoadScript&) = delete;
    LoadScript& operator=(const LoadScript&) = delete;

    void waitForLine(const std::string& line, std::chrono::milliseconds cap) {
        const auto said = [&] {
            return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
        };
        runEventLoopUntil([&] { return said() || !running(); }, cap);
        if (!said()) {
            throw std::runtime_error("the load script never said " + line);
        }
    }
    // Closes its input and waits for its last line, which it returns.
    std::string finish(std::chrono::milliseconds cap) {
        process_.closeWriteChannel();
        runEventLoopUntil([this] { return process_.state() == QProcess::NotRunning; }, cap);
        process_.waitForFinished(1000);
        while (process_.canReadLine()) {
            lines_.push_back(QString::fromUtf8(process_.readLine()).trimmed().toStdString());
        }
        const QByteArray rest = process_.readAll().trimmed();
        if (!rest.isEmpty()) {
            lines_.push_back(rest.toStdString());
        }
        return lines_.empty() ? std::string() : lines_.back();
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
    std::vector<std::string> lines_;
};

std::int64_t nanosecondsOf(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

void runShare(const Arguments& arguments, bench::PaintWatch& watch) {
    keepShareSettings(arguments.viewers);
    startUp(arguments, watch);
    pick(arguments.procedure, watch);
    millisecondsToQuiet(Clock::now(), arguments);
    const std::vector<QWidget*> viewports = paneViewports();
    // A pass through the regions first: both series step over lines painted before.
    for (std::size_t count = 0; count < State().procedureRegions.size(); ++count) {
        timedStep(watch, viewports);
    }
    std::vector<double> alone;
    for (int count = 0; count < arguments.count; ++count) {
        alone.push_back(timedStep(watch, viewports));
        settle(std::chrono::milliseconds(100));
    }
    startSharing();
    settle(std::chrono::milliseconds(500));
    const long residentSharing = bench::residentKibibytes();
    const std::string link = State().liveShare->links().front();
    LoadScript load(arguments.python, arguments.loadScript,
                    {QStringLiteral("viewers"), QString::fromStdString(link),
                     QString::number(arguments.viewers)});
    load.waitForLine("ready", std::chrono::seconds(120));
    settle(std::chrono::seconds(1));
    const long residentViewers = bench::residentKibibytes();
    std::vector<double> shared;
    std::vector<std::int64_t> pressed;
    for (int count = 1; count <= arguments.count; ++count) {
        pressed.push_back(nanosecondsOf(Clock::now()));
        shared.push_back(timedStep(watch, viewports));
        load.waitForLine("got " + std::to_string(count), std::chrono::seconds(30));
        // The next press comes once this step's messages have all been taken, as a presenter's
        // next press comes seconds later.
        settle(std::chrono::milliseconds(100));
    }
    const QJsonObject arrivals =
        QJsonDocument::fromJson(QByteArray::fromStdString(load.finish(std::chrono::seconds(30))))
            .object()
            .value("arrivals_ns")
            .toObject();
    std::vector<double> toMessage;
    for (int count = 1; count <= arguments.count; ++count) {
        for (const QJsonValue arrival : arrivals.value(QString::number(count)).toArray()) {
            toMessage.push_back(static_cast<double>(arrival.toInteger() - pressed[count - 1]) /
                                1e6);
        }
    }
    std::printf("{\"viewers\": %d, \"rss_sharing_kib\": %ld, \"rss_viewers_kib\": %ld, %s, %s, "
                "%s}\n",
                arguments.viewers, residentSharing, residentViewers,
                bench::jsonArray("step_alone_ms", alone).c_str(),
                bench::jsonArray("step_shared_ms", shared).c_str(),
                bench::jsonArray("step_to_message_ms", toMessage).c_str());
}

// Clicks `pressed` with a Step press queued right behind it, as a key pressed at once waits
// behind the click, and returns when every pane has repainted after that Step; `at` is when the
// click came. Reads the panes after the click, which may have made new ones.
void clickThenStep(QAbstractButton& pressed, bench::PaintWatch& watch, Clock::time_point& at,
                   std::chrono::milliseconds cap) {
    QAbstractButton& step = button(State().controller->step);
    bool stepped = false;
    QTimer::singleShot(0, &step, [&] {
        watch.reset();
        step.click();
        stepped = true;
    });
    at = Clock::now();
    pressed.click();
    if (!runEventLoopUntil([&] { return stepped; }, cap)) {
        throw std::runtime_error("no Step after the click within the cap");
    }
    waitOrThrow(watch, paneViewports(), "the panes after the Step behind the click");
}

// Whether the controller says the viewers' page is made: the typescript has said the link and
// the controller's line says no new page is being made.
bool isSharedPageMade() {
    const std::string said = State().controller->typescript.text();
    const std::string line = State().controller->sharing->text();
    return said.find("Sharing live at ") != std::string::npos &&
           line.find("being made") == std::string::npos;
}

void runSharing(const Arguments& arguments, bench::PaintWatch& watch) {
    keepShareSettings(0);
    startUp(arguments, watch);
    if (!arguments.fromProcedure.empty()) {
        pick(arguments.fromProcedure, watch);
    }
    pick(arguments.procedure, watch);
    millisecondsToQuiet(Clock::now(), arguments);
    if (State().controller->live == nullptr || State().controller->sharing == nullptr) {
        throw std::runtime_error("the controller has no Share live button or line");
    }
    Clock::time_point pressed;
    clickThenStep(button(State().controller->reparse), watch, pressed, arguments.cap);
    const double reparseAlone = bench::millisecondsBetween(pressed, Clock::now());
    millisecondsToQuiet(Clock::now(), arguments);

    clickThenStep(button(*State().controller->live), watch, pressed, arguments.cap);
    const double shareStep = bench::millisecondsBetween(pressed, Clock::now());
    if (!runEventLoopUntil(isSharedPageMade, arguments.cap)) {
        throw std::runtime_error("the page was never served");
    }
    const double shareServed = bench::millisecondsBetween(pressed, Clock::now());
    millisecondsToQuiet(Clock::now(), arguments);

    clickThenStep(button(State().controller->reparse), watch, pressed, arguments.cap);
    const double reparseStep = bench::millisecondsBetween(pressed, Clock::now());
    if (!runEventLoopUntil(isSharedPageMade, arguments.cap)) {
        throw std::runtime_error("the new page was never made");
    }
    const double reparseServed = bench::millisecondsBetween(pressed, Clock::now());
    std::printf("{\"reparse_alone_ms\": %.3f, \"share_step_ms\": %.3f, \"share_served_ms\": %.3f, "
                "\"reparse_step_ms\": %.3f, \"reparse_served_ms\": %.3f, \"peak_kib\": %ld}\n",
                reparseAlone, shareStep, shareServed, reparseStep, reparseServed,
                bench::peakResidentKibibytes());
}

void runAttack(const Arguments& arguments, bench::PaintWatch& watch) {
    keepShareSettings(0);
    startUp(arguments, watch);
    pick(arguments.procedure, watch);
    millisecondsToQuiet(Clock::now(), arguments);
    startSharing();
    // A viewer's page and channel first, so the memory before holds what one viewer costs.
    settle(std::chrono::seconds(1));
    const long before = bench::residentKibibytes();
    const std::vector<QWidget*> viewports = paneViewports();
    std::vector<double> steps;
    {
        LoadScript load(arguments.python, arguments.loadScript,
                        {QStringLiteral("attack"),
                         QString::fromStdString(State().liveShare->links().front()),
                         QString::number(arguments.seconds)});
        const auto end = Clock::now() + std::chrono::seconds(arguments.seconds + 60);
        while (load.running() && Clock::now() < end) {
            steps.push_back(timedStep(watch, viewports));
            settle(std::chrono::milliseconds(200));
        }
        const std::string made = load.finish(std::chrono::seconds(30));
        std::fprintf(stderr, "palimbo_probe: the attack made %s\n", made.c_str());
    }
    const long during = bench::peakResidentKibibytes();
    // Every connection the attack left is cut at the server's request deadline.
    settle(std::chrono::seconds(12));
    const long after = bench::residentKibibytes();
    std::printf("{\"rss_before_kib\": %ld, \"rss_after_kib\": %ld, \"peak_kib\": %ld, "
                "\"viewers_after\": %zu, %s}\n",
                before, after, during, State().liveShare->viewerCount(),
                bench::jsonArray("step_ms", steps).c_str());
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = parseArguments(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "palimbo_probe: %s\n", error.what());
        return 2;
    }
    // Qt sees only the program name, as the program's own entry would for file arguments.
    int qtArgc = 1;
    const auto beforeApplication = Clock::now();
    toolkit::Application application(qtArgc, argv);
    const double applicationMs = bench::millisecondsBetween(beforeApplication, Clock::now());
    palimbo::SetApplication(&application);
    int status = 0;
    try {
        bench::PaintWatch watch;
        if (arguments.mode == "step") {
            runSteps(arguments, watch);
        } else if (arguments.mode == "pick") {
            runPicks(arguments, watch);
        } else if (arguments.mode == "export") {
            runExport(arguments, watch);
        } else if (arguments.mode == "timer") {
            runTimer(arguments, watch);
        } else if (arguments.mode == "parts") {
            runParts(arguments, applicationMs);
        } else if (arguments.mode == "reparses") {
            runReparses(arguments, watch);
        } else if (arguments.mode == "share") {
            runShare(arguments, watch);
        } else if (arguments.mode == "sharing") {
            runSharing(arguments, watch);
        } else if (arguments.mode == "attack") {
            runAttack(arguments, watch);
        } else {
            throw std::invalid_argument("unknown mode " + arguments.mode);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "palimbo_probe: %s\n", error.what());
        status = 1;
    }
    std::fflush(stdout);
    // The widgets go before the application object, as in the program.
    palimbo::ReleaseState();
    return status;
}
