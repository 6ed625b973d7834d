// The live channel's messages: what the viewers of a shared walk-through are told, as JSON text.
//
// Each message is one JSON object in one WebSocket text frame, and names the channel's version
// first: {"channel":1,"type":...}. docs/ARCHITECTURE.md ("The live channel") lists them all.
// Names and steps are written here, from the same escapes and the same step arithmetic the
// exported page uses, so a viewer's page can find what a message names in its page data.
#pragma once

#include "sourcepane/annotations/StepPosition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pageexport {

// The version every message carries. A change that an older page would misread takes the next
// number; adding a member does not.
inline constexpr int liveChannelVersion = 1;

// Where the presenter stands: the procedure entered (its name as the files have it; nothing when
// none is picked), the step shown (nothing when the procedure has no region to show) and whether
// a Run is going on.
struct PresenterPlace {
    std::optional<std::string> procedure{};
    std::optional<sourcepane::StepPosition> step{};
    bool running = false;
};

// {"channel":1,"type":"place","revision":R,"procedure":ANCHOR,"name":NAME,"step":S,"steps":N,
// "running":false}: ANCHOR is the procedure's anchor in the page data (its name
// percent-encoded), NAME the name as the page shows it; no procedure gives null for both and 0
// for the step and steps, no region shown a step of 0. `revision` names the page data the place
// is in (see pageDataMessage). Linear in the name's length.
std::string placeMessage(const PresenterPlace& place, std::uint64_t revision);

// {"channel":1,"type":"page","revision":R,"data":DATA}: new page data (the JSON that
// walkThroughData writes, every line in it) for open pages to take in place of theirs.
// Revisions count up from 1 each time sharing starts. Linear in the data's length.
std::string pageDataMessage(std::string_view pageData, std::uint64_t revision);

// {"channel":1,"type":"ended"}: the presenter has stopped sharing; the channel closes next.
std::string endedMessage();

// {"channel":1,"type":"full"}: the walk-through has as many viewers as it takes; the channel
// closes next.
std::string fullMessage();

} // namespace pageexport
