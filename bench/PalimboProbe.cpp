// Runs the program's own start-up in this process and times what the user would see.
//
//   palimbo_probe startup SPAWNED_AT_NANOSECONDS [--reparse COUNT] FILE...
//       From the parent's start of this process to both windows painted; then, COUNT times, from
//       a Reparse press to every new pane painted. Also the peak resident memory once shown.
//   palimbo_probe step --procedure NAME --steps COUNT [--settle MILLISECONDS] FILE...
//       Picks NAME and lets the event loop run for the settle time (default 1500), so that work
//       the panes do in the background after a pick (syntax colouring) is done and the steps
//       are timed as a user who reads the code before stepping meets them; then times COUNT
//       Step presses, each from the press to every pane repainted. Also says how many steps
//       the first pass through the regions takes.
//   palimbo_probe timer --procedure NAME FILE...
//       Picks NAME and presses Run; records when each region reaches the first pane.
//
// Each prints one JSON object on standard output. Buttons are pressed as a user would press
// them (QAbstractButton::click), so the toolkit runs the action on the GUI thread under uiLock.
#include "BenchSupport.h"

#include "src/Palimbo.h"
#include "toolkit/Application.h"
#include "toolkit/ListBrowser.h"
#include "toolkit/UiLock.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using palimbo::State;

constexpr auto period = std::chrono::milliseconds(400);

struct Arguments {
    std::string mode;
    std::int64_t spawnedAt = 0;
    int reparseCount = 0;
    int stepCount = 0;
    int settleMilliseconds = 1500;
    std::string procedure;
    std::vector<std::string> files;
};

Arguments parseArguments(int argc, char** argv) {
    if (argc < 2) {
        throw std::invalid_argument("no mode given");
    }
    Arguments arguments;
    arguments.mode = argv[1];
    int index = 2;
    if (arguments.mode == "startup") {
        if (argc < 3) {
            throw std::invalid_argument("startup needs the spawn time");
        }
        arguments.spawnedAt = std::atoll(argv[2]);
        index = 3;
    }
    for (; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--reparse" && hasValue) {
            arguments.reparseCount = std::atoi(argv[++index]);
        } else if (argument == "--steps" && hasValue) {
            arguments.stepCount = std::atoi(argv[++index]);
        } else if (argument == "--settle" && hasValue) {
            arguments.settleMilliseconds = std::atoi(argv[++index]);
        } else if (argument == "--procedure" && hasValue) {
            arguments.procedure = argv[++index];
        } else {
            arguments.files.push_back(argument);
        }
    }
    if (arguments.files.empty()) {
        throw std::invalid_argument("no files given");
    }
    return arguments;
}

QWidget* paneViewport(const palimbo::View& view) {
    auto* area = qobject_cast<QAbstractScrollArea*>(view.pane->widget());
    if (area == nullptr) {
        throw std::runtime_error("a pane's widget is not a scroll area");
    }
    return area->viewport();
}

// The widgets whose paint shows every pane, read under uiLock like every read of the state.
std::vector<QWidget*> paneViewports() {
    std::scoped_lock lock(toolkit::uiLock());
    std::vector<QWidget*> viewports;
    for (const auto& view : State().views) {
        viewports.push_back(paneViewport(view));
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

// The program's own start-up, as ProgramEntry runs it, up to both windows painted.
void startUp(const Arguments& arguments, bench::PaintWatch& watch) {
    palimbo::SetFileArguments(arguments.files);
    palimbo::CreateRepeater();
    if (palimbo::StartUp() != palimbo::StartUpOutcome::WindowsShown) {
        throw std::runtime_error("start-up ended without showing the windows");
    }
    std::vector<QWidget*> windows = paneViewports();
    windows.push_back(State().controller->form->widget());
    windows.push_back(State().viewsWindow->widget());
    waitOrThrow(watch, windows, "the windows after start-up");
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

void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void runStartUp(const Arguments& arguments, bench::PaintWatch& watch) {
    const auto spawnedAt = bench::clockPointFromNanoseconds(arguments.spawnedAt);
    const auto startUpBegins = Clock::now();
    startUp(arguments, watch);
    const auto shown = Clock::now();
    const long peak = bench::peakResidentKibibytes();

    std::vector<double> reparses;
    for (int count = 0; count < arguments.reparseCount; ++count) {
        watch.reset();
        const auto pressed = Clock::now();
        button(State().controller->reparse).click();
        waitOrThrow(watch, paneViewports(), "the panes after a reparse");
        reparses.push_back(bench::millisecondsBetween(pressed, Clock::now()));
    }
    std::printf("{\"shown_ms\": %.3f, \"application_ms\": %.3f, \"startup_ms\": %.3f, "
                "\"peak_rss_kib\": %ld, %s}\n",
                bench::millisecondsBetween(spawnedAt, shown),
                bench::millisecondsBetween(spawnedAt, startUpBegins),
                bench::millisecondsBetween(startUpBegins, shown), peak,
                bench::jsonArray("reparse_ms", reparses).c_str());
}

void runSteps(const Arguments& arguments, bench::PaintWatch& watch) {
    startUp(arguments, watch);
    pick(arguments.procedure, watch);
    // The pick used the first region; the steps until the list refills show the others, each
    // on lines no step has painted yet.
    std::size_t firstPassSteps = 0;
    {
        std::scoped_lock lock(toolkit::uiLock());
        firstPassSteps = State().remainingRegions.size();
    }
    runEventLoopFor(std::chrono::milliseconds(arguments.settleMilliseconds));
    const std::vector<QWidget*> viewports = paneViewports();
    QAbstractButton& step = button(State().controller->step);
    std::vector<double> steps;
    for (int count = 0; count < arguments.stepCount; ++count) {
        watch.reset();
        const auto pressed = Clock::now();
        step.click();
        waitOrThrow(watch, viewports, "the panes after a step");
        steps.push_back(bench::millisecondsBetween(pressed, Clock::now()));
    }
    std::printf("{\"first_pass_steps\": %zu, %s}\n", firstPassSteps,
                bench::jsonArray("step_ms", steps).c_str());
}

bool isRunning() {
    std::scoped_lock lock(toolkit::uiLock());
    return State().running;
}

void runTimer(const Arguments& arguments, bench::PaintWatch& watch) {
    startUp(arguments, watch);
    pick(arguments.procedure, watch);
    // Called in at() on the timer's thread under uiLock; read back once the run is over.
    std::vector<Clock::time_point> shownAt;
    State().views.front().pane->setRegionObserver(
        [&shownAt](palimbo::RegionNumber) { shownAt.push_back(Clock::now()); });

    const auto pressed = Clock::now();
    button(State().controller->run).click();
    // The GUI thread waits in its event loop, as it does in the program, and looks every 10 ms
    // whether the run has ended.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!isRunning()) {
            loop.quit();
        }
    });
    poll.start(10);
    loop.exec();

    std::scoped_lock lock(toolkit::uiLock());
    State().views.front().pane->setRegionObserver({});
    std::vector<double> lateness;
    for (std::size_t index = 0; index < shownAt.size(); ++index) {
        const auto due = pressed + static_cast<int>(index) * period;
        lateness.push_back(bench::millisecondsBetween(due, shownAt[index]));
    }
    std::printf("{%s}\n", bench::jsonArray("lateness_ms", lateness).c_str());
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
    toolkit::Application application(qtArgc, argv);
    palimbo::SetApplication(&application);
    int status = 0;
    try {
        bench::PaintWatch watch;
        if (arguments.mode == "startup") {
            runStartUp(arguments, watch);
        } else if (arguments.mode == "step") {
            runSteps(arguments, watch);
        } else if (arguments.mode == "timer") {
            runTimer(arguments, watch);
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
