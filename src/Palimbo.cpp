// The program's start-up: the controller built, the files loaded, the windows shown; and its end.
#include "Palimbo.h"

#include "CommandLine.h"
#include "ExportAction.h"
#include "Messages.h"
#include "PalimboBundle.h"
#include "Preferences.h"
#include "PresenterClock.h"
#include "ShareLive.h"

#include "io/OsError.h"
#include "sourcepane/annotations/ProcedureLines.h"
#include "toolkit/Application.h"
#include "toolkit/TextSize.h"
#include "toolkit/Window.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace palimbo {

namespace {

constexpr std::string_view applicationName = "Palimbo";
// The installed menu entry's name (org.palimbo.Palimbo.desktop without the suffix).
constexpr std::string_view desktopEntryId = PALIMBO_APPLICATION_ID;
constexpr double dividerBarSize = 1.5;
// How many columns of text a pane's natural width holds (its widget's size hint).
constexpr int naturalPaneWidthInColumns = 80;
constexpr auto firstWait = std::chrono::milliseconds(0);

// The one state (see State), made before program entry.
AppState& state = State();
std::vector<std::string> fileArguments;
toolkit::Application* application = nullptr;

bool IsBuiltIn(const toolkit::ResourcePath& path) {
    return path.places().size() == 1;
}

// Why `directory` cannot hold a layout, or "" when it is a directory. A directory that lacks the
// layout is fine; a name that is no directory at all is most likely a mistake (the layout file
// named instead of its directory, a directory since removed) and the user is told.
std::string WhyNotALayoutDirectory(const char* directory) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(directory, error);
    if (std::filesystem::is_directory(status)) {
        return "";
    }
    if (status.type() == std::filesystem::file_type::not_found) {
        return "does not exist";
    }
    if (error) {
        return "cannot be reached: " + error.message();
    }
    return "is not a directory";
}

// The built-in layout is part of the program and is tested with it: should it ever fail, the
// build is broken, and the error says where.
std::unique_ptr<Controller> CreateBuiltInController() {
    toolkit::ResourcePath builtIn;
    builtIn.addBundle(PalimboBundle::Get());
    LoadedController loaded = LoadController(builtIn);
    if (auto* error = std::get_if<toolkit::LayoutError>(&loaded)) {
        throw *error;
    }
    return std::move(std::get<std::unique_ptr<Controller>>(loaded));
}

// A layout in the PALIMBO directory replaces the built-in one; when it cannot be used, for
// whatever reason, the user is told why in one line, and the built-in layout takes over.
std::unique_ptr<Controller> BuildController() {
    const char* directory = std::getenv("PALIMBO");
    toolkit::ResourcePath path;
    path.addDirectory(directory != nullptr ? directory : "");
    path.addBundle(PalimboBundle::Get());
    if (IsBuiltIn(path)) {
        return CreateBuiltInController();
    }
    if (const std::string why = WhyNotALayoutDirectory(directory); !why.empty()) {
        WriteToStandardError(Format("Palimbo: PALIMBO names \"%s\", which %s; using the built-in "
                                    "layout\n",
                                    {directory, why}));
        return CreateBuiltInController();
    }
    LoadedController loaded = LoadController(path);
    if (auto* error = std::get_if<toolkit::LayoutError>(&loaded)) {
        WriteToStandardError(Format("Palimbo: %s; using the built-in layout\n", {error->what()}));
        return CreateBuiltInController();
    }
    return std::move(std::get<std::unique_ptr<Controller>>(loaded));
}

// Loads one file argument into a pane and stacks it below the others. An operating-system error
// leaves the file out, reported, and start-up goes on with the next one.
void LoadFile(sourcepane::ReadFile& file, std::unique_ptr<toolkit::VerticalSplit>& split) {
    const std::string& argument = file.name;
    View view;
    try {
        WriteToTypescript(Format("Loading file %s ...\n", {argument}));
        view.name = argument;
        view.pane = CreatePane(file);
        state.views.insert(state.views.begin(), view);
        if (!split) {
            split = std::make_unique<toolkit::VerticalSplit>(view.pane);
        } else {
            split->addChildren(std::make_shared<toolkit::DividerBar>(dividerBarSize), view.pane);
        }
    } catch (const io::OsError&) {
        WriteToStandardError(Format("Palimbo: Error trying to open file %s\n", {argument}));
        WriteToTypescript(Format("*** Error trying to open file %s\n", {argument}));
    }
}

// How much wider than its natural width the views window should be to show the longest line of
// the procedure entered (negative when every line is shorter): each pane across its widest row
// as wide as that line.
int ExtraWidthForTheLongestLine() {
    // The pane measures a procedure's shown lines once, and the room shared among the panes
    // uses the same measure; a longer procedure is sized by its longest line in bytes, which its
    // line index knows at no cost, so a procedure of millions of lines is neither made line by
    // line nor held in memory for a window's width.
    std::size_t longest = 0;
    for (const auto& view : state.views) {
        const sourcepane::PaneModel& model = view.pane->model();
        longest = std::max(longest,
                           model.widestShownColumns().value_or(model.lines().longestLineBytes()));
    }
    const toolkit::Element& pane = *state.views.front().pane;
    const int perPane =
        toolkit::columnsWidth(
            pane, static_cast<int>(std::min<std::size_t>(longest, sourcepane::shownLineCutBytes))) -
        toolkit::columnsWidth(pane, naturalPaneWidthInColumns);
    return perPane * static_cast<int>(state.viewsWindow->panesAcross());
}

bool HasDisplay() {
    return application == nullptr || !application->fellBackToOffscreen();
}

// Run before an exit() from a library, which never returns to ProgramEntry: a Run under way must
// not go on stepping while the process tears itself down. stop() never waits, so this cannot
// hang whichever thread ends the process.
void StopRunAtExit() {
    if (state.repeater) {
        state.repeater->stop();
    }
}

} // namespace

void ReleaseState() {
    // The timer goes first, without uiLock, so that a step waiting for the lock can finish and
    // nothing touches the panes while they are released; an export under way is given up, so it
    // writes nothing and says nothing once the typescript has gone.
    if (state.repeater) {
        state.repeater->stop();
        state.repeater.reset();
    }
    AbandonExport();
    state.pageExport.reset();
    state.pageExportPath.clear();
    state.fileWatch.reset();
    state.clockTicker.reset();
    // The share's thread stops before anything it tells of goes; so does a live page's making.
    AbandonLivePage();
    state.livePage.reset();
    if (state.liveShare) {
        state.liveShare->stop();
    }
    state.liveShare.reset();
    state.viewerNotice.reset();
    state.linkPoster.reset();
    state.shareRevision = 0;
    state.livePageRevision = 0;
    state.sharedPlace.clear();
    state.running = false;
    state.presentation.reset();
    // It watches the views window and the split, so it goes before them.
    state.paneRoom.reset();
    sourcepane::setFittedStep(std::nullopt);
    state.views.clear();
    state.viewsWindow.reset();
    state.captionBar.reset();
    state.viewsFrame.reset();
    state.typescript.reset();
    state.controllerZoom.reset();
    state.controller.reset();
    state.names.clear();
    state.remainingRegions.clear();
    state.currentProcedure.reset();
    state.procedureRegions.clear();
    state.dimming = sourcepane::Dimming::None;
    state.acrossProcedures = AcrossProcedures::Stay;
}

void SetFileArguments(std::vector<std::string> arguments) {
    fileArguments = std::move(arguments);
}

void SetApplication(toolkit::Application* app) {
    application = app;
}

void CreateRepeater() {
    state.runPeriod = ReadRunPeriod();
    state.repeater = std::make_unique<Repeater>(RepeatStep);
    state.repeater->initialise(firstWait, state.runPeriod);
}

int ProgramEntry(toolkit::Application& app, int argc, char** argv) {
    toolkit::prepareForAbruptExit(StopRunAtExit);
    // An export's page must not be made on while the process's statics go.
    toolkit::prepareForAbruptExit(AbandonExport);
    // Nor Share live's.
    toolkit::prepareForAbruptExit(AbandonLivePage);
    SetApplication(&app);
    SetFileArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    CreateRepeater();
    Main();
    ReleaseState();
    return 0;
}

StartUpOutcome StartUp() {
    state.controller = BuildController();
    BindActions(*state.controller);
    state.typescript = NewWriter(state.controller->typescript);
    toolkit::setFailureReporter(ReportActionFailure);

    const std::size_t fileCount = fileArguments.size();
    if (fileCount < 1 || fileCount > 4) {
        WriteToStandardError(usageLine);
        return StartUpOutcome::Ended;
    }

    // The text size chosen last, before any pane is made, so each is laid out once.
    sourcepane::setZoomStep(ReadZoomStep());
    state.controllerZoom = std::make_unique<ControllerZoom>(*state.controller);
    std::unique_ptr<toolkit::VerticalSplit> split;
    // Every file read at once, each on a thread of its own, then told of in order.
    for (sourcepane::ReadFile& file :
         sourcepane::readFilesTogether(fileArguments, io::Waiting::MayWait)) {
        LoadFile(file, split);
    }
    if (state.views.empty()) {
        WriteToStandardError("Palimbo: no source files found\n");
        return StartUpOutcome::Ended;
    }
    split->setArrangement(ReadArrangement());
    state.viewsWindow = std::move(split);
    state.captionBar = std::make_unique<sourcepane::CaptionBar>();
    state.viewsFrame =
        std::make_unique<toolkit::AreaWithBar>(*state.viewsWindow, *state.captionBar);
    state.paneRoom = std::make_unique<sourcepane::PaneRoom>(*state.viewsWindow, *state.viewsFrame);
    if (ReadFitText()) {
        state.paneRoom->setTextSizing(sourcepane::TextSizing::Fit);
    }

    // Without the box a layout could not show that Step goes on, so it stays in the procedure.
    if (toolkit::Button* goOn = state.controller->goOn) {
        state.acrossProcedures = ReadAcrossProcedures();
        goOn->setChecked(state.acrossProcedures == AcrossProcedures::GoOn);
    }
    state.names = UnionOfNames(state.views);
    CheckNames(state.names, state.views);
    WarnOfNamesDifferingInCase(state.views);
    StuffBrowser(*state.controller, state.names);
    ShowWhereTheWalkStands();

    if (!HasDisplay()) {
        WriteToStandardError("Palimbo: no display could be opened\n");
        return StartUpOutcome::Ended;
    }
    BindKeys(*state.controller, *state.viewsFrame);
    ExitOnClose(*state.controller, *state.viewsFrame);
    toolkit::placeTogether(*state.viewsFrame, *state.controller->form,
                           ExtraWidthForTheLongestLine());
    toolkit::nameDesktopEntry(desktopEntryId);
    toolkit::installWindow(*state.viewsFrame, applicationName, "Palimbo Code Views");
    toolkit::installWindow(*state.controller->form, applicationName, "Palimbo Controller");
    PrepareSharing();
    // The browser, not the first button (Reparse), has the keys at first: a presenter's first
    // Space steps.
    state.controller->procedures.takeKeyboardFocus();
    if (toolkit::Button* watch = state.controller->watch) {
        watch->setChecked(ReadReloadOnSave());
        if (watch->isChecked()) {
            WatchLoadedFiles();
        }
    }
    StartPresenterClock();
    return StartUpOutcome::WindowsShown;
}

void Main() {
    if (StartUp() == StartUpOutcome::Ended) {
        return;
    }
    toolkit::awaitDelete(*state.controller->form);
}

void ReportActionFailure(const toolkit::ActionFailure& failure) {
    StopRunning();
    const std::string reason = OnOneLine(failure.reason);
    WriteToStandardError(Format("Palimbo: unexpected error in %s: %s\n", {failure.action, reason}));
    if (state.typescript) {
        WriteToTypescript(Format("*** Unexpected error in %s: %s\n", {failure.action, reason}));
    }
    // The run has stopped, which the Run button and the position line must say.
    ShowWhereTheWalkStands();
}

} // namespace palimbo
