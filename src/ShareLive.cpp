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
#include "toolkit/Label.h"

#include <string>
#include <system_error>

namespace palimbo {

namespace {

AppState& state = State();

bool IsSharing() {
    return state.liveShare && state.liveShare->isSharing();
}

pageexport::PageSettings LivePageSettings() {
    pageexport::PageSettings settings = ProgramPageSettings();
    settings.liveRevision = state.shareRevision;
    return settings;
}

// The live page of what the panes hold now, at the share's revision, and the place in it.
liveshare::ShareContent LiveContent() {
    pageexport::BuiltPage built =
        pageexport::builtWalkThroughPage(ExportedFilesOf(state.views), LivePageSettings());
    return {std::move(built.html), std::move(built.policy), WhereTheWalkStandsMessage()};
}

// "Sharing live to 3 viewers at http://192.168.1.5:8484/…/": the count first, where a narrow
// controller still shows it; empty while not sharing.
std::string SharingLine() {
    if (!IsSharing()) {
        return {};
    }
    const std::size_t viewers = state.liveShare->viewerCount();
    std::string line = "Sharing live to " + std::to_string(viewers) +
                       (viewers == 1 ? " viewer at " : " viewers at ");
    const std::vector<std::string> links = state.liveShare->links();
    for (std::size_t index = 0; index < links.size(); ++index) {
        line += (index > 0 ? ", " : "") + links[index];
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

void StartSharing() {
    const liveshare::ShareSettings settings = ReadShareSettings();
    state.shareRevision = 1;
    liveshare::ShareContent content = LiveContent();
    state.sharedPlace = content.place;
    try {
        toolkit::GuiThreadNotice* notice = state.viewerNotice.get();
        state.liveShare->start(settings, content,
                               [notice](std::size_t /*viewers*/) { notice->notify(); });
    } catch (const liveshare::ShareError& error) {
        WriteToTypescript(Format("*** Cannot share live: %s\n", {error.what()}));
        return;
    } catch (const std::system_error& error) {
        WriteToTypescript(Format("*** Cannot share live: %s\n", {error.what()}));
        return;
    }
    for (const std::string& link : state.liveShare->links()) {
        WriteToTypescript(Format("Sharing live at %s\n", {link}));
    }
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
    ++state.shareRevision;
    const liveshare::ShareContent content = LiveContent();
    state.sharedPlace = content.place;
    // The open pages take the data with every line in it: the page's own holds the first lines
    // of each procedure in its text, which an open page does not have.
    const std::string data =
        pageexport::walkThroughData(ExportedFilesOf(state.views), LivePageSettings());
    state.liveShare->publishPage(content, pageexport::pageDataMessage(data, state.shareRevision));
}

void StopSharing() {
    if (state.linkPoster) {
        state.linkPoster->hide();
    }
    if (state.liveShare) {
        state.liveShare->stop();
    }
    state.sharedPlace.clear();
    ShowSharing();
}

} // namespace palimbo
