// The program's one state, and the loaded files in the order the command line gives them.
#include "AppState.h"

namespace palimbo {

AppState& State() {
    // Never destroyed: the state lives as long as the process. An exit() that skips the return
    // from main (Qt's own, when the display goes) leaves the windows, panes and timer to the end
    // of the process; a static state would be destroyed by it, after toolkit statics it relies
    // on. On every other way out ProgramEntry releases it, before the application object goes.
    static AppState& state = *new AppState;
    return state;
}

std::vector<sourcepane::NamedSource> FilesInCommandLineOrder(const ViewList& views) {
    std::vector<sourcepane::NamedSource> files;
    files.reserve(views.size());
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        files.push_back({view->name, &view->pane->model().source()});
    }
    return files;
}

} // namespace palimbo
