// Share live in the program: the button, the link's window, and what the viewers are told.
#include "ShareLive.h"

#include "AppState.h"
#include "ExportAction.h"
#include "Messages.h"
#include "Preferences.h"
#include "Walk.h"

#include "export/LiveMessages.h"
#include "export/WalkThroughPage.h"
#include "liveshare/QrCode.h"
#include "toolkit/BackgroundTask.h"
#include "toolkit/Label.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace palimbo {

namespace {

AppState& state = State();

bool IsSharing() {
    return state.liveShare && state.liveShare->isSharing();
}

// Whether the viewers have a page yet: none until the share's first one is made.
bool HasSharedAPage() {
    return state.shareRevision > 0;
}

// Whether pages are open that take a new page's data in place of theirs: not before the share's
// first page.
enum class OpenPages { None, TakeTheData };

// A live page made off the GUI thread, to be handed to the share.
struct MadeLivePage {
    std::uint64_t revision = 0;
    std::string html;
    std::string policy;
    std::string dataMessage; // for the open pages; empty for a share's first page
};

// The links, one after the other.
std::string LinksText() {
    std::string text;
    const std::vector<std::string> links = state.liveShare->links();
    for (std::size_t index = 0; index < links.size(); ++index) {
        text += (index > 0 ? ", " : "") + links[index];
    }
    return text;
}

// "Sharing live to 3 viewers at http://192.168.1.5:8484/…/": the count first, where a narrow
// controller still shows it; before the first page "Preparing the page to share live at …", and
// while a new page is made after a Reparse, the end says so. Empty while not sharing.
std::string SharingLine() {
    if (!IsSharing()) {
        return {};
    }
    if (!HasSharedAPage()) {
        return "Preparing the page to share live at " + LinksText();
    }
    const std::size_t viewers = state.liveShare->viewerCount();
    std::string line = "Sharing live to " + std::to_string(viewers) +
                       (viewers == 1 ? " viewer at " : " viewers at ") + LinksText();
    if (IsMakingTheLivePage()) {
        line += " \u2014 their new page is being made";
    }
    return line;
}

// What the controller shows of the share: the button pressed in while sharing, the line.
void ShowSharing() {
    if (!state.controller) {
        return;
    }
    if (toolkit::Button* live = state.controller->live) {
        live->setChecked(IsSharing());
    }
    if (toolkit::Label* line = state.controller->sharing) {
        line->setText(SharingLine());
    }
}

// The page made is handed to the share with where the presenter stands in it now: the walk went
// on while it was made, and its places went to the viewers in the page they had. The page
// message (if any) and this place are queued together, under uiLock, so no place of the new
// revision reaches a viewer before the new data, nor an older page after it. On the GUI thread
// under uiLock, as the making's outcome; a making given up has none.
void ShareTheMadePage(MadeLivePage& made) {
    if (!IsSharing()) {
        return;
    }
    const bool first = !HasSharedAPage();
    state.livePageRevision = 0;
    state.shareRevision = made.revision;
    state.sharedPlace = WhereTheWalkStandsMessage();
    state.liveShare->publishPage({std::move(made.html), std::move(made.policy), state.sharedPlace},
                                 std::move(made.dataMessage));
    if (first) {
        // The links work from now on.
        for (const std::string& link : state.liveShare->links()) {
            WriteToTypescript(Format("Sharing live at %s\n", {link}));
        }
    }
    ShowSharing();
}

// A page that could not be made (memory, a thread the system would not give): after a Reparse
// the viewers keep the page they have; a share that never had one stops, rather than telling its
// viewers for ever that the page is being prepared. On the GUI thread under uiLock.
void AfterTheLivePageFailed() {
    state.livePageRevision = 0;
    if (IsSharing() && !HasSharedAPage()) {
        StopSharing();
        WriteToTypescript("Stopped sharing live\n");
    }
    ShowSharing();
}

// The making of a live page, on its own thread, from its own copy of the files: the page a new
// viewer gets and, for open pages, the data with every line in it (the page's own holds the first
// lines of each procedure in its text, which an open page does not have). Given up within a line
// once the task is abandoned.
toolkit::TaskOutcome MakeLivePage(std::vector<pageexport::ExportedFile>& files,
                                  pageexport::PageSettings& settings, OpenPages openPages,
                                  toolkit::TaskControl& control) {
    settings.abandoned = [&control] { return control.isAbandoned(); };
    // Shared, so the outcome is never copied with its pages.
    auto made = std::make_shared<MadeLivePage>();
    made->revision = settings.liveRevision.value_or(0);
    try {
        // The data for the open pages is made beside the page, on a thread of its own, so the
        // open pages wait for one making, not two; given up with it, and joined before this
        // returns, whatever happens (the future's end waits for it).
        std::future<std::string> data;
        if (openPages == OpenPages::TakeTheData) {
            data = std::async(std::launch::async, [forData = files, &settings]() mutable {
                return pageexport::walkThroughData(std::move(forData), settings);
            });
        }
        pageexport::BuiltPage built = pageexport::builtWalkThroughPage(std::move(files), settings);
        made->html = std::move(built.html);
        made->policy = std::move(built.policy);
        if (data.valid()) {
            made->dataMessage = pageexport::pageDataMessage(data.get(), made->revision);
        }
    } catch (const pageexport::PageAbandoned&) {
        return {};
    } catch (...) {
        // Said as a failure of Share live, as any, once the share has been told.
        return [failure = std::current_exception()] {
            AfterTheLivePageFailed();
            std::rethrow_exception(failure);
        };
    }
    return [made] { ShareTheMadePage(*made); };
}

// Starts making the page of what the panes hold now, at the next revision, giving up the one
// under way (made of files read before).
void StartMakingTheLivePage() {
    if (state.livePage) {
        state.livePage->abandon(std::chrono::milliseconds(0));
    }
    pageexport::PageSettings settings = ProgramPageSettings();
    state.livePageRevision = state.shareRevision + 1;
    settings.liveRevision = state.livePageRevision;
    const OpenPages openPages = HasSharedAPage() ? OpenPages::TakeTheData : OpenPages::None;
    // The files are copied now (the parses share their bytes), so the page shows what the panes
    // show now, and the making reads nothing the program goes on changing.
    state.livePage = std::make_unique<toolkit::BackgroundTask>(
        "Share live", [files = ExportedFilesOf(state.views), settings,
                       openPages](toolkit::TaskControl& control) mutable {
            return MakeLivePage(files, settings, openPages, control);
        });
}

void StartSharing() {
    const liveshare::ShareSettings settings = ReadShareSettings();
    state.shareRevision = 0;
    state.sharedPlace.clear();
    try {
        toolkit::GuiThreadNotice* notice = state.viewerNotice.get();
        state.liveShare->start(settings, [notice](std::size_t /*viewers*/) { notice->notify(); });
    } catch (const liveshare::ShareError& error) {
        WriteToTypescript(Format("*** Cannot share live: %s\n", {error.what()}));
        return;
    } catch (const std::system_error& error) {
        WriteToTypescript(Format("*** Cannot share live: %s\n", {error.what()}));
        return;
    }
    StartMakingTheLivePage();
}

} // namespace

void PrepareSharing() {
    state.liveShare = std::make_unique<liveshare::LiveShare>();
    state.viewerNotice =
        std::make_unique<toolkit::GuiThreadNotice>("the count of viewers", ShowSharing);
    ShowSharing();
}

void ShareLiveAction(toolkit::Form& /*form*/) {
    if (IsSharing()) {
        StopSharing();
        WriteToTypescript("Stopped sharing live\n");
    } else {
        StartSharing();
    }
    ShowSharing();
}

void ShowLinkAction(toolkit::Form& /*form*/) {
    if (!IsSharing()) {
        WriteToTypescript("*** There is no link to show: Share live is off\n");
        return;
    }
    if (!state.linkPoster) {
        state.linkPoster = std::make_unique<toolkit::LinkPoster>();
    }
    const std::vector<std::string> links = state.liveShare->links();
    const std::optional<liveshare::QrCode> code = liveshare::qrCodeOf(links.front());
    state.linkPoster->setContent(links, code ? code->size : 0,
                                 code ? code->dark : std::vector<bool>{});
    state.linkPoster->showOnScreenOf(*state.viewsFrame, "Palimbo Link");
}

void ShareTheFilesReadAgain() {
    if (!IsSharing()) {
        return;
    }
    StartMakingTheLivePage();
    ShowSharing();
}

bool IsMakingTheLivePage() {
    return state.livePageRevision != 0;
}

void StopSharing() {
    if (state.linkPoster) {
        state.linkPoster->hide();
    }
    if (state.livePage) {
        state.livePage->abandon(std::chrono::milliseconds(0));
    }
    state.livePageRevision = 0;
    if (state.liveShare) {
        state.liveShare->stop();
    }
    state.sharedPlace.clear();
    ShowSharing();
}

void AbandonLivePage() {
    if (state.livePage) {
        state.livePage->abandon(exportPatienceAtExit);
    }
}

} // namespace palimbo
