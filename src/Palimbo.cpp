// The main module: start-up, the merged name and region sets, and the controller's actions.
#include "Palimbo.h"

#include "CommandLine.h"
#include "KeyTable.h"
#include "PalimboBundle.h"
#include "Preferences.h"

#include "export/WalkThroughPage.h"
#include "io/OsError.h"
#include "io/ReplacingFile.h"
#include "io/SourceStream.h"
#include "sourcepane/FileSet.h"
#include "sourcepane/Highlighter.h"
#include "sourcepane/LineDecoding.h"
#include "sourcepane/NameSets.h"
#include "sourcepane/PrintableText.h"
#include "sourcepane/Zoom.h"
#include "toolkit/Application.h"
#include "toolkit/FileQuestion.h"
#include "toolkit/Keys.h"
#include "toolkit/Label.h"
#include "toolkit/Settings.h"
#include "toolkit/TextSize.h"
#include "toolkit/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>

namespace palimbo {

namespace {

constexpr std::string_view applicationName = "Palimbo";
// The installed menu entry's name (org.palimbo.Palimbo.desktop without the suffix).
constexpr std::string_view desktopEntryId = PALIMBO_APPLICATION_ID;
constexpr double dividerBarSize = 1.5;
constexpr int naturalPaneHeightInLines = 20;
// How many columns of text a pane's natural width holds (its widget's size hint).
constexpr int naturalPaneWidthInColumns = 80;
constexpr int largestCellCount = 2147483647;
constexpr auto firstWait = std::chrono::milliseconds(0);
constexpr auto centreInView = sourcepane::ScrollMode::Centre;

// Never destroyed: the state lives as long as the process. An exit() that skips the return from
// main (Qt's own, when the display goes) leaves the windows, panes and timer to the end of the
// process; a static state would be destroyed by it, after toolkit statics it relies on. On every
// other way out ProgramEntry releases it, before the application object goes.
AppState& state = *new AppState;
std::vector<std::string> fileArguments;
toolkit::Application* application = nullptr;

// Fills each "%s" of `pattern` with the next of `texts`, written printable: a file or procedure
// name holding an escape sequence would otherwise be obeyed by the terminal and garble the
// typescript, and a bidirectional control would reorder the line. An ordinary name is written
// byte for byte. Unlike printf, a "%" in a name can do no harm.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> texts) {
    std::string result;
    auto next = texts.begin();
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        const bool isPlaceholder = pattern[index] == '%' && index + 1 < pattern.size() &&
                                   pattern[index + 1] == 's' && next != texts.end();
        if (isPlaceholder) {
            result.append(sourcepane::printable(*next++));
            ++index;
            continue;
        }
        result.push_back(pattern[index]);
    }
    return result;
}

void WriteToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// `text` with its line breaks made spaces, so a message that quotes it stays one line.
std::string OnOneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char byte) { return byte == '\n' || byte == '\r'; }, ' ');
    return line;
}

void WriteToTypescript(std::string_view text) {
    state.typescript->putText(text);
}

// Stops a running walk-through; every action but Run begins with this.
void StopRunning() {
    if (!state.running) {
        return;
    }
    state.repeater->stop();
    state.running = false;
}

bool HasPickedProcedure() {
    return state.currentProcedure.has_value();
}

// The whole union again, its first region included.
void RefillRemainingRegions() {
    state.remainingRegions.assign(state.procedureRegions.begin(), state.procedureRegions.end());
}

// Shows the first remaining region in every pane and drops it.
void ShowNextRegion() {
    At(state.remainingRegions.front(), state.views);
    state.remainingRegions.pop_front();
}

// Shows the region at `index` of the union in every pane, and leaves the ones after it to
// come: the walk then stands where it would after stepping there from the start of a pass.
void ShowRegionAt(std::size_t index) {
    const std::vector<RegionNumber>& regions = state.procedureRegions;
    At(regions[index], state.views);
    state.remainingRegions.assign(regions.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                  regions.end());
}

// "0.4 s", "1.6 s", "6.4 s", "0.125 s", "1 s": the period in seconds, no more digits than it has.
std::string DescribePeriod(std::chrono::milliseconds period) {
    const long long milliseconds = period.count();
    std::string text = std::to_string(milliseconds / 1000);
    if (const long long fraction = milliseconds % 1000; fraction != 0) {
        std::string digits = std::to_string(fraction + 1000).substr(1);
        digits.erase(digits.find_last_not_of('0') + 1);
        text += "." + digits;
    }
    return text + " s";
}

// Shows where the walk stands, in every pane's header and the controller's position line, and
// whether a run goes on, on the Run button: after everything that may have changed either.
// From any thread with uiLock held: the controller's widgets follow on the GUI thread.
void ShowWhereTheWalkStands() {
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    for (const auto& view : state.views) {
        view.pane->setStepPosition(position);
    }
    if (state.captionBar) {
        state.captionBar->setCaption(CurrentCaption());
    }
    if (!state.controller) {
        return;
    }
    state.controller->run.setChecked(state.running);
    if (toolkit::Label* line = state.controller->position) {
        line->setText(PositionLine());
    }
}

// From now on a save of any loaded file reloads them all (see ReloadOnSave).
void WatchLoadedFiles() {
    if (!state.fileWatch) {
        state.fileWatch = std::make_unique<toolkit::FileWatch>(reloadQuietTime, ReloadOnSave);
    }
    std::vector<std::string> files;
    files.reserve(state.views.size());
    for (const View& view : state.views) {
        files.push_back(view.name);
    }
    state.fileWatch->watch(files);
}

// The loaded files as the command line gives them: views holds the most recent one first.
std::vector<sourcepane::NamedSource> FilesInCommandLineOrder(const ViewList& views) {
    std::vector<sourcepane::NamedSource> files;
    files.reserve(views.size());
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        files.push_back({view->name, &view->pane->source()});
    }
    return files;
}

// Start-up may wait for a named pipe's writer, as any command-line tool would; a Reparse runs
// with the windows shown and must not freeze them waiting for one.
std::shared_ptr<sourcepane::SourcePane> CreatePane(const std::string& fileName,
                                                   io::Waiting waiting) {
    auto stream = io::SourceStream::open(fileName, waiting);
    std::shared_ptr<sourcepane::SourcePane> pane =
        sourcepane::SourcePane::create(stream, *state.typescript, sourcepane::PaneSetting::Desktop,
                                       naturalPaneHeightInLines, nullptr);
    pane->setDimming(state.dimming);
    return pane;
}

// --- Building the controller ---------------------------------------------------------------

void BindActions(Controller& controller) {
    toolkit::Form& form = *controller.form;
    toolkit::attachAction(form, controller.reparse, ReparseAction);
    if (controller.exportPage != nullptr) {
        toolkit::attachAction(form, *controller.exportPage, ExportAction);
    }
    if (controller.back != nullptr) {
        toolkit::attachAction(form, *controller.back, BackAction);
    }
    toolkit::attachAction(form, controller.step, StepAction);
    toolkit::attachAction(form, controller.run, RunAction);
    toolkit::attachAction(form, controller.exit, ExitAction);
    toolkit::attachAction(form, controller.procedures, PickAction);
    if (controller.watch != nullptr) {
        toolkit::attachAction(form, *controller.watch, WatchAction);
    }
}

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

// The button a key presses, for a command that has one in this layout.
toolkit::Button* ButtonOf(Controller& controller, Command command) {
    switch (command) {
    case Command::Step:
        return &controller.step;
    case Command::Back:
        return controller.back;
    case Command::Run:
        return &controller.run;
    case Command::Reparse:
        return &controller.reparse;
    case Command::Export:
        return controller.exportPage;
    case Command::Exit:
        return &controller.exit;
    case Command::First:
    case Command::Last:
    case Command::RunFaster:
    case Command::RunSlower:
    case Command::ZoomIn:
    case Command::ZoomOut:
    case Command::ResetZoom:
    case Command::ToggleDimming:
    case Command::Arrange:
    case Command::FullScreen:
    case Command::LeaveFullScreen:
        break;
    }
    return nullptr;
}

// What a key pressed in `window` does that presses no button.
std::function<void()> HandlerOf(Command command, toolkit::Element& window) {
    const auto withTheForm = [](void (*action)(toolkit::Form&)) {
        return [action] { action(*state.controller->form); };
    };
    switch (command) {
    case Command::Step:
        return withTheForm(StepAction);
    case Command::Back:
        return withTheForm(BackAction);
    case Command::First:
        return withTheForm(HomeAction);
    case Command::Last:
        return withTheForm(EndAction);
    case Command::Run:
        return withTheForm(RunAction);
    case Command::Reparse:
        return withTheForm(ReparseAction);
    case Command::Export:
        return withTheForm(ExportAction);
    case Command::Exit:
        return withTheForm(ExitAction);
    case Command::RunFaster:
        return [] { ChangeRunSpeed(SpeedChange::Faster); };
    case Command::RunSlower:
        return [] { ChangeRunSpeed(SpeedChange::Slower); };
    // The text size of every pane and of the controller's list and typescript together.
    case Command::ZoomIn:
        return [] { ChangeZoom(ZoomChange::Larger); };
    case Command::ZoomOut:
        return [] { ChangeZoom(ZoomChange::Smaller); };
    case Command::ResetZoom:
        return [] { ChangeZoom(ZoomChange::Usual); };
    case Command::ToggleDimming:
        return ToggleDimming;
    case Command::Arrange:
        return ArrangePanes;
    // For the window the key is pressed in: the views on the projector, the controller on the
    // laptop.
    case Command::FullScreen:
        return [&window] { toolkit::toggleFullScreen(window); };
    case Command::LeaveFullScreen:
        return [&window] { toolkit::leaveFullScreen(window); };
    }
    return {};
}

// Every key of the key table works in either window. In the controller, what has the focus
// takes only its own keys (a button Space and Enter, the browser Up and Down), so a clicker's
// Page Up and Page Down step whatever the presenter clicked last.
void BindKeys(Controller& controller, toolkit::Element& viewsWindow) {
    for (toolkit::Element* window :
         {static_cast<toolkit::Element*>(controller.form.get()), &viewsWindow}) {
        for (const KeyBinding& binding : KeyBindings()) {
            toolkit::Button* button = ButtonOf(controller, binding.command);
            for (const std::string_view keys : binding.keys) {
                if (button != nullptr) {
                    toolkit::attachShortcut(*button, keys, *window);
                } else {
                    toolkit::attachKeys(*window, keys, HandlerOf(binding.command, *window));
                }
            }
        }
    }
}

// --- Loading -------------------------------------------------------------------------------

// Loads one file argument into a pane and stacks it below the others. An operating-system error
// leaves the file out, reported, and start-up goes on with the next one.
void LoadFile(const std::string& argument, std::unique_ptr<toolkit::VerticalSplit>& split) {
    View view;
    try {
        WriteToTypescript(Format("Loading file %s ...\n", {argument}));
        view.name = argument;
        view.pane = CreatePane(argument, io::Waiting::MayWait);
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
    // Up to this many lines each is decoded and measured exactly; a longer procedure is sized by
    // its longest line in bytes, which its line index knows at no cost, so a procedure of
    // millions of lines is neither made line by line nor held in memory for a window's width.
    constexpr std::size_t linesMeasuredExactly = 10'000;
    std::size_t longest = 0;
    for (const auto& view : state.views) {
        const sourcepane::PaneModel& model = view.pane->model();
        const sourcepane::ProcedureLines& lines = model.lines();
        if (lines.size() > linesMeasuredExactly) {
            longest = std::max(longest, lines.longestLineBytes());
            continue;
        }
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const auto columns = sourcepane::shownText(lines, index, model.tabWidth()).size();
            longest = std::max(longest, static_cast<std::size_t>(columns));
        }
    }
    const toolkit::Element& pane = *state.views.front().pane;
    const int perPane =
        toolkit::columnsWidth(
            pane, static_cast<int>(std::min<std::size_t>(longest, sourcepane::shownLineCutBytes))) -
        toolkit::columnsWidth(pane, naturalPaneWidthInColumns);
    return perPane * static_cast<int>(state.viewsWindow->panesAcross());
}

// Closing either window through the window manager ends the program the way Exit does: a
// controller left without its views would be a dead end.
void ExitOnClose(Controller& controller, toolkit::Element& viewsWindow) {
    const auto exit = [] { ExitAction(*state.controller->form); };
    toolkit::setCloseAction(*controller.form, exit);
    toolkit::setCloseAction(viewsWindow, exit);
}

// Writes to the typescript why a preference is used but not kept.
void ReportNotKept(std::string_view what, const toolkit::SettingsError& error) {
    WriteToTypescript(Format("*** %s is used but not kept: %s\n", {what, OnOneLine(error.what())}));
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

// --- State and entry -------------------------------------------------------------------------

AppState& State() {
    return state;
}

Repeater::~Repeater() {
    shutDown();
}

void Repeater::repeat() {
    RepeatStep(*this);
}

void ReleaseState() {
    // The timer goes first, without uiLock, so that a step waiting for the lock can finish and
    // nothing touches the panes while they are released.
    if (state.repeater) {
        state.repeater->stop();
        state.repeater.reset();
    }
    state.fileWatch.reset();
    state.running = false;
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
}

void SetFileArguments(std::vector<std::string> arguments) {
    fileArguments = std::move(arguments);
}

void SetApplication(toolkit::Application* app) {
    application = app;
}

void CreateRepeater() {
    state.runPeriod = ReadRunPeriod();
    state.repeater = std::make_unique<Repeater>();
    state.repeater->initialise(firstWait, state.runPeriod);
}

int ProgramEntry(toolkit::Application& app, int argc, char** argv) {
    toolkit::prepareForAbruptExit(StopRunAtExit);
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
    for (const auto& argument : fileArguments) {
        LoadFile(argument, split);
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
    if (toolkit::Button* watch = state.controller->watch) {
        watch->setChecked(ReadReloadOnSave());
        if (watch->isChecked()) {
            WatchLoadedFiles();
        }
    }
    return StartUpOutcome::WindowsShown;
}

void Main() {
    if (StartUp() == StartUpOutcome::Ended) {
        return;
    }
    toolkit::awaitDelete(*state.controller->form);
}

// --- Name and region sets --------------------------------------------------------------------

namespace {

std::vector<const sourcepane::PaneModel*> ModelsOf(const ViewList& views) {
    std::vector<const sourcepane::PaneModel*> models;
    models.reserve(views.size());
    for (const auto& view : views) {
        models.push_back(&view.pane->model());
    }
    return models;
}

} // namespace

NameList UnionOfNames(const ViewList& views) {
    return sourcepane::unionOfNames(ModelsOf(views));
}

std::vector<RegionNumber> UnionOfRegions(const std::string& name, const ViewList& views) {
    return sourcepane::unionOfRegions(name, ModelsOf(views));
}

bool TextListMember(const std::string& text, const NameList& list) {
    for (const auto& element : list) {
        if (element == text) {
            return true;
        }
    }
    return false;
}

void CheckNames(const NameList& names, const ViewList& views) {
    for (const auto& view : views) {
        // One hashed set per file rather than a scan of its list per name: files with thousands
        // of procedures would otherwise cost millions of comparisons at start-up.
        const NameList fileNames = view.pane->listNames();
        const std::unordered_set<std::string_view> annotated(fileNames.begin(), fileNames.end());
        for (const auto& name : names) {
            if (!annotated.contains(name)) {
                WriteToTypescript(
                    Format("procedure annotation %s not in file %s\n", {name, view.name}));
            }
        }
    }
}

void WarnOfNamesDifferingInCase(const ViewList& views) {
    for (const std::string& line :
         sourcepane::namesDifferingOnlyInCase(FilesInCommandLineOrder(views))) {
        WriteToTypescript(line);
    }
}

// --- Browser and picking ---------------------------------------------------------------------

void PickAction(toolkit::Form& /*form*/) {
    Pick(*state.controller);
}

void Pick(Controller& controller) {
    const toolkit::ListBrowser& browser = controller.procedures;
    StopRunning();
    const auto selected = browser.firstSelected();
    // The browser mirrors names; a cell beyond it (a replacement layout that came with cells of
    // its own) names no procedure.
    if (!selected || static_cast<std::size_t>(*selected) >= state.names.size()) {
        ShowWhereTheWalkStands();
        return;
    }
    const std::string name = state.names[static_cast<std::size_t>(*selected)];
    for (const auto& view : state.views) {
        view.pane->clear();
        view.pane->enter(name, centreInView);
    }
    state.procedureRegions = UnionOfRegions(name, state.views);
    const auto& regions = state.procedureRegions;
    state.remainingRegions.assign(regions.begin() + (regions.empty() ? 0 : 1), regions.end());
    state.currentProcedure = name;
    // The first region is shown at once: a walk-through starts at its first step, and the first
    // Step goes on to the second.
    if (!regions.empty()) {
        At(regions.front(), state.views);
    }
    ShowWhereTheWalkStands();
}

void StuffBrowser(Controller& controller, const NameList& names) {
    toolkit::ListBrowser& browser = controller.procedures;
    const int oldCount = browser.count();
    int rememberedSelection = -1;
    const int newCount = static_cast<int>(names.size());
    if (const auto selected = browser.firstSelected()) {
        rememberedSelection = *selected;
    }
    browser.selectNone();
    browser.removeCells(0, largestCellCount);
    browser.insertCells(oldCount, newCount);
    if (newCount == 0) {
        return;
    }
    for (int index = 0; index < newCount; ++index) {
        // Shown printable; the name itself stays in names, which the pick reads by index.
        browser.setValue(index, sourcepane::printable(names[static_cast<std::size_t>(index)]));
    }
    const bool keepsPosition = newCount == oldCount && rememberedSelection != -1;
    browser.selectOnly(keepsPosition ? rememberedSelection : 0);
    Pick(controller);
}

// --- Stepping and running --------------------------------------------------------------------

void At(RegionNumber region, const ViewList& views) {
    for (const auto& view : views) {
        view.pane->at(region, centreInView);
    }
}

void StepAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (state.remainingRegions.empty() && HasPickedProcedure()) {
        RefillRemainingRegions();
    }
    if (!state.remainingRegions.empty()) {
        ShowNextRegion();
    }
    ShowWhereTheWalkStands();
}

void RunAction(toolkit::Form& /*form*/) {
    if (state.running) {
        StopRunning();
        ShowWhereTheWalkStands();
        return;
    }
    if (state.remainingRegions.empty() && HasPickedProcedure()) {
        RefillRemainingRegions();
    }
    state.repeater->start();
    state.running = true;
    ShowWhereTheWalkStands();
}

void BackAction(toolkit::Form& /*form*/) {
    StopRunning();
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    if (position && position->step > 1) {
        // Steps count from 1: the region shown is at index step - 1, the one before at step - 2.
        ShowRegionAt(position->step - 2);
    }
    ShowWhereTheWalkStands();
}

void HomeAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (!state.procedureRegions.empty()) {
        ShowRegionAt(0);
    }
    ShowWhereTheWalkStands();
}

void EndAction(toolkit::Form& /*form*/) {
    StopRunning();
    if (!state.procedureRegions.empty()) {
        ShowRegionAt(state.procedureRegions.size() - 1);
    }
    ShowWhereTheWalkStands();
}

void ToggleDimming() {
    state.dimming = state.dimming == sourcepane::Dimming::None
                        ? sourcepane::Dimming::OutsideHighlight
                        : sourcepane::Dimming::None;
    for (const View& view : state.views) {
        view.pane->setDimming(state.dimming);
    }
}

void ChangeRunSpeed(SpeedChange change) {
    const std::chrono::milliseconds period =
        change == SpeedChange::Faster ? state.runPeriod / 2 : state.runPeriod * 2;
    const std::chrono::milliseconds bounded =
        std::clamp(period, shortestRunPeriod, longestRunPeriod);
    // At a bound, the key changes nothing, and nothing is written.
    if (bounded == state.runPeriod) {
        return;
    }
    state.runPeriod = bounded;
    state.repeater->setPeriod(state.runPeriod);
    ShowWhereTheWalkStands();
    try {
        KeepRunPeriod(state.runPeriod);
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("The time Run takes a step", error);
    }
}

std::optional<sourcepane::StepPosition> CurrentStep() {
    const std::size_t count = state.procedureRegions.size();
    const std::size_t remaining = state.remainingRegions.size();
    if (!HasPickedProcedure() || count == 0 || remaining > count) {
        return std::nullopt;
    }
    return sourcepane::StepPosition{remaining == count ? count : count - remaining, count};
}

namespace {

// The region shown now (the step-th of procedureRegions), or nothing where CurrentStep says
// nothing.
std::optional<RegionNumber> ShownRegion() {
    const std::optional<sourcepane::StepPosition> position = CurrentStep();
    if (!position) {
        return std::nullopt;
    }
    return state.procedureRegions[position->step - 1];
}

} // namespace

std::string CurrentCaption() {
    const std::optional<RegionNumber> region = ShownRegion();
    if (!region) {
        return {};
    }
    return std::string(sourcepane::captionOf(FilesInCommandLineOrder(state.views),
                                             *state.currentProcedure, *region));
}

std::string PositionLine() {
    std::string line;
    const auto add = [&line](std::string_view part) {
        if (!line.empty()) {
            line += " \u2014 ";
        }
        line += part;
    };
    if (const auto position = CurrentStep()) {
        add(sourcepane::describeStep(*position));
        if (const std::string caption = CurrentCaption(); !caption.empty()) {
            add(sourcepane::shortenedCaption(caption, positionCaptionBytes));
        }
    } else if (HasPickedProcedure()) {
        add("no regions to step through");
    }
    if (state.running) {
        add("running, " + DescribePeriod(state.runPeriod) + " a step");
    }
    return line;
}

void RepeatStep(Repeater& repeater) {
    toolkit::runGuarded("the timer's step", [&repeater] {
        // A call that began just before an action stopped (or restarted) the timer only gets the
        // lock after that action; it belongs to a run that is over and must show nothing.
        if (!repeater.isCallCurrent()) {
            return;
        }
        TimerStep(repeater);
    });
}

void TimerStep(Repeater& repeater) {
    if (state.remainingRegions.empty()) {
        repeater.stop();
        state.running = false;
    } else {
        ShowNextRegion();
    }
    ShowWhereTheWalkStands();
}

// --- Windows ---------------------------------------------------------------------------------

void ArrangePanes() {
    toolkit::VerticalSplit& split = *state.viewsWindow;
    split.setArrangement(split.nextArrangement());
    try {
        KeepArrangement(split.arrangement());
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("The arrangement of the panes", error);
    }
}

void ChangeZoom(ZoomChange change) {
    const int before = sourcepane::zoomStep();
    switch (change) {
    case ZoomChange::Larger:
        sourcepane::zoomIn();
        break;
    case ZoomChange::Smaller:
        sourcepane::zoomOut();
        break;
    case ZoomChange::Usual:
        sourcepane::resetZoom();
        break;
    }
    // At a bound, or at the usual size already, the key changes nothing and nothing is written.
    if (sourcepane::zoomStep() == before) {
        return;
    }
    try {
        KeepZoomStep(sourcepane::zoomStep());
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("The text size", error);
    }
}

// --- Reparse and exit ------------------------------------------------------------------------

void ReparseAction(toolkit::Form& /*form*/) {
    StopRunning();
    for (auto& view : state.views) {
        WriteToTypescript(Format("Reloading file %s ...\n", {view.name}));
        try {
            auto pane = CreatePane(view.name, io::Waiting::NeverWait);
            toolkit::VerticalSplit* container = toolkit::parentOf(*view.pane);
            if (container == nullptr) {
                container = state.viewsWindow.get();
            }
            toolkit::replaceChild(*container, *view.pane, pane);
            view.pane = std::move(pane);
        } catch (const io::OsError&) {
            WriteToTypescript(Format("*** OSError.E on file %s\n", {view.name}));
        }
    }
    // The browser offers every file's procedures again, checked as at start-up; a file's own list
    // alone would silently drop the procedures only the other files annotate.
    state.names = UnionOfNames(state.views);
    CheckNames(state.names, state.views);
    WarnOfNamesDifferingInCase(state.views);
    StuffBrowser(*state.controller, state.names);
    // A refill that found names has picked one, and that pick stands.
    if (state.names.empty()) {
        state.remainingRegions.clear();
        state.currentProcedure.reset();
        state.procedureRegions.clear();
    }
    ShowWhereTheWalkStands();
}

void WatchAction(toolkit::Form& /*form*/) {
    toolkit::Button& watch = *state.controller->watch;
    const bool reload = watch.isCheckedOnScreen();
    watch.setChecked(reload);
    if (reload) {
        WatchLoadedFiles();
    } else if (state.fileWatch) {
        state.fileWatch->stop();
    }
    try {
        KeepReloadOnSave(reload);
    } catch (const toolkit::SettingsError& error) {
        ReportNotKept("Whether to reload on save", error);
    }
}

void ReloadOnSave() {
    const std::optional<std::string> procedure = state.currentProcedure;
    const std::optional<RegionNumber> region = ShownRegion();
    ReparseAction(*state.controller->form);
    if (!procedure) {
        return;
    }
    const auto found = std::find(state.names.begin(), state.names.end(), *procedure);
    if (found == state.names.end()) {
        return; // gone from every file: Reparse's pick stands
    }
    // Reparse keeps the pick when the names stay as they were, the usual save: a second pick
    // of the same procedure would only enter and lay out every pane again.
    if (state.currentProcedure != procedure) {
        state.controller->procedures.selectOnly(static_cast<int>(found - state.names.begin()));
        Pick(*state.controller);
    }
    const std::vector<RegionNumber>& regions = state.procedureRegions;
    if (!region || regions.empty()) {
        return;
    }
    // The last region at or before the one shown; the pick has shown the first already.
    const auto after = std::upper_bound(regions.begin(), regions.end(), *region);
    if (after != regions.begin() && after - 1 != regions.begin()) {
        ShowRegionAt(static_cast<std::size_t>(after - 1 - regions.begin()));
        ShowWhereTheWalkStands();
    }
}

void ExitAction(toolkit::Form& form) {
    StopRunning();
    toolkit::deleteWindow(*state.viewsFrame);
    toolkit::deleteWindow(form);
}

// --- Export --------------------------------------------------------------------------------

namespace {

// What the panes hold now, the files in command-line order.
std::vector<pageexport::ExportedFile> ExportedFilesOf(const ViewList& views) {
    std::vector<pageexport::ExportedFile> files;
    files.reserve(views.size());
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        files.push_back({view->name, view->pane->source(), view->pane->model().tabWidth()});
    }
    return files;
}

// "quicksort.html" for "examples/quicksort.c": the page is offered where the user started.
std::string SuggestedPageName(const ViewList& views) {
    const std::filesystem::path first(views.back().name);
    return first.stem().string() + ".html";
}

} // namespace

void ExportAction(toolkit::Form& form) {
    StopRunning();
    // The sources are taken now, so the page shows what the panes show while the dialog is up.
    auto views = std::make_shared<ViewList>(state.views);
    toolkit::askWhereToSave(
        form, {"Export the walk-through", SuggestedPageName(*views), "Web pages (*.html *.htm)"},
        [views](const std::optional<std::string>& path) {
            if (path) {
                ExportTo(*path, *views);
            }
        });
}

void ExportTo(const std::string& path, const ViewList& views) {
    pageexport::PageSettings settings;
    settings.generator = VersionText();
    settings.generator.pop_back(); // its "\n"
    settings.syntaxDataDirectory = sourcepane::defaultSyntaxDataDirectory();
    const std::string page = pageexport::walkThroughPage(ExportedFilesOf(views), settings);
    try {
        // Written on the GUI thread: a named pipe that nobody reads must not freeze the windows.
        io::replaceFile(path, page, io::Waiting::NeverWait);
    } catch (const io::OsError& error) {
        WriteToTypescript(
            Format("*** Error trying to write file %s: %s\n", {path, error.reason()}));
        return;
    }
    WriteToTypescript(Format("Exported the walk-through to %s\n", {path}));
}

// --- Failures --------------------------------------------------------------------------------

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
