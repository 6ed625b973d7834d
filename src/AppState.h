// The program's one state: the loaded files and their panes, the walk, the windows and the timer.
#pragma once

#include "Controller.h"
#include "Preferences.h"
#include "Repeater.h"
#include "Writer.h"

#include "liveshare/LiveShare.h"
#include "sourcepane/annotations/FileSet.h"
#include "sourcepane/pane/CaptionBar.h"
#include "sourcepane/pane/PaneRoom.h"
#include "sourcepane/pane/SourcePane.h"
#include "toolkit/AreaWithBar.h"
#include "toolkit/BackgroundTask.h"
#include "toolkit/FileWatch.h"
#include "toolkit/GuiThreadNotice.h"
#include "toolkit/LinkPoster.h"
#include "toolkit/Ticker.h"
#include "toolkit/VerticalSplit.h"
#include "toolkit/WindowPlace.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace palimbo {

using sourcepane::RegionNumber;
using NameList = std::vector<std::string>;
using RegionList = std::deque<RegionNumber>;

// One loaded file: its name exactly as typed on the command line, and its pane.
struct View {
    std::string name;
    std::shared_ptr<sourcepane::SourcePane> pane;
};
using ViewList = std::vector<View>; // most recently loaded file first

// While presenting (F5): what ending it puts back.
struct Presentation {
    toolkit::WindowPlace views;
    toolkit::WindowPlace controller;
    sourcepane::TextSizing sizing = sourcepane::TextSizing::Chosen;
    int zoomStep = 0;
};

// Everything the program makes. Created empty before program entry and never destroyed, so that
// an exit() from a library finds it whole; emptied by ReleaseState on every other way out. After
// start-up, every read and write happens under toolkit::uiLock().
//
// The walk-through is (currentProcedure, procedureRegions, remainingRegions, running) and
// nothing else: the step shown is the region just before the first remaining one in
// procedureRegions (see CurrentStep).
struct AppState {
    NameList names;                              // the procedure names in browser order
    RegionList remainingRegions;                 // regions still to show, ascending
    ViewList views;                              // most recently loaded file first
    bool running = false;                        // true while the repeater is started
    std::optional<std::string> currentProcedure; // the procedure last picked, or none
    // The union of currentProcedure's regions over views, ascending; set with it by a pick and
    // emptied with it. The panes change only by a Reparse, which picks again.
    std::vector<RegionNumber> procedureRegions;
    std::chrono::milliseconds runPeriod = defaultRunPeriod; // the repeater's period
    // Whether every pane dims the lines outside the region shown (Ctrl+D); panes a Reparse makes
    // take it too. For this run only.
    sourcepane::Dimming dimming = sourcepane::Dimming::None;
    // Stay unless the controller has the "Go on to the next procedure" box and it is checked.
    AcrossProcedures acrossProcedures = AcrossProcedures::Stay;
    // When the presenter's clock started: at start-up, or at its last reset.
    std::chrono::steady_clock::time_point clockStart;
    // Shows the time on the presenter's clock every second; null without a clock in the layout.
    std::unique_ptr<toolkit::Ticker> clockTicker;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<ControllerZoom> controllerZoom; // the controller's text follows the zoom
    std::unique_ptr<Writer> typescript;
    std::unique_ptr<toolkit::VerticalSplit> viewsWindow; // the panes, stacked
    std::unique_ptr<sourcepane::CaptionBar> captionBar;  // the shown step's caption
    // The views window itself: viewsWindow with captionBar below it.
    std::unique_ptr<toolkit::AreaWithBar> viewsFrame;
    // Shares the views window among the panes and, when the text is fitted, sizes it.
    std::unique_ptr<sourcepane::PaneRoom> paneRoom;
    // Set from F5 until presenting ends.
    std::optional<Presentation> presentation;
    std::unique_ptr<Repeater> repeater;
    // Watches the loaded files while "Reload on save" is on; null until it is first turned on.
    std::unique_ptr<toolkit::FileWatch> fileWatch;
    // The export started last, under way or done, and where it writes; null before the first.
    std::unique_ptr<toolkit::BackgroundTask> pageExport;
    std::string pageExportPath;
    // Share live: the share (made at start-up, sharing while the button is pressed in), what its
    // thread tells of its viewers, the window with the link (made when first shown), the
    // revision of the page data the viewers have (0 until the share's first page is served) and
    // the last place they were sent; the live page made last on a thread of its own (under way,
    // done or given up; null before the first) and the revision it is made at, 0 when none is
    // under way.
    std::unique_ptr<liveshare::LiveShare> liveShare;
    std::unique_ptr<toolkit::GuiThreadNotice> viewerNotice;
    std::unique_ptr<toolkit::LinkPoster> linkPoster;
    std::uint64_t shareRevision = 0;
    std::string sharedPlace;
    std::unique_ptr<toolkit::BackgroundTask> livePage;
    std::uint64_t livePageRevision = 0;
};

// The program's state: one for the whole process, never destroyed.
AppState& State();

// The loaded files as the command line gives them: views holds the most recent one first.
std::vector<sourcepane::NamedSource> FilesInCommandLineOrder(const ViewList& views);

} // namespace palimbo
