// What a live share is started with: where it listens, how many viewers it takes, and the limits
// every connection is held to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace liveshare {

// The port Share live listens on unless the settings name another.
inline constexpr std::uint16_t defaultSharePort = 8484;
// How many viewers a share takes unless the settings say otherwise; the next one is told the
// walk-through is full.
inline constexpr std::size_t defaultViewerCap = 500;

// The limits every connection is held to. The defaults are the ones a share runs with; tests
// shorten the times.
struct ConnectionLimits {
    // A request's line and headers, up to and including the blank line that ends them.
    std::size_t headerBytes = std::size_t{8} * 1024;
    // From the connection's accept to its request in whole, and then between two writes of the
    // answer to a reader that takes it slowly.
    std::chrono::milliseconds requestDeadline{10'000};
    // Connections accepted whose request has not been answered yet (or that are taking their
    // answer); the next ones are closed at once, so a flood cannot hold every file descriptor.
    std::size_t waitingConnections = 4096;
    // A viewer's frame, and a message however it is fragmented, above which its channel closes:
    // viewers have nothing to say beyond the channel's own control frames.
    std::size_t viewerFrameBytes = 1024;
    // How often each viewer is pinged; one that has answered none of the last two pings is
    // closed (a laptop shut without a goodbye).
    std::chrono::milliseconds pingInterval{30'000};
    // Bytes a viewer may leave unread in its channel beyond the largest message sent, before it is
    // closed as not reading: a stalled viewer holds at most this much of the program's memory.
    std::size_t viewerBacklogBytes = std::size_t{1024} * 1024;
    // After sharing stops, how long the goodbyes may take to leave before every connection is cut.
    std::chrono::milliseconds goodbyeTime{500};
};

struct ShareSettings {
    // 0 for any free port (what tests use).
    std::uint16_t port = defaultSharePort;
    // Empty: every interface. Otherwise an interface's name ("eth0") or one of its addresses
    // ("192.168.1.5", "::1"); only its addresses are listened on and linked to.
    std::string interface;
    std::size_t viewerCap = defaultViewerCap;
    ConnectionLimits limits;
};

// What viewers are shown: the page a new viewer gets (the live page, see pageexport::livePage)
// with its Content-Security-Policy (the page carries it in a <meta> too; the header says the
// same), and the channel's message saying where the presenter stands (pageexport::placeMessage),
// which each viewer gets on joining.
struct ShareContent {
    std::string page;
    std::string policy;
    std::string place;
};

} // namespace liveshare
