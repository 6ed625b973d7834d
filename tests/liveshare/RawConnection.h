// A plain TCP connection to a share, written and read byte for byte, for requests no browser
// would send.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace livesharetest {

// What came back on a connection until the server closed it, or the time ran out.
struct Reply {
    std::string bytes;
    bool closedByServer = false; // the server closed (or reset) the connection
    bool timedOut = false;       // the time ran out with the connection still open
    // The status lines in `bytes` ("HTTP/1.1 404 Not Found"), so a reply of two answers shows.
    int statusLines() const;
    // The first status line's code, 0 when there is none.
    int status() const;
    // The first answer's header `name` (case-insensitive), empty when it has none.
    std::string header(std::string_view name) const;
    // What follows the first answer's headers.
    std::string body() const;
};

// A blocking socket connected to 127.0.0.1:`port`; throws std::system_error when it cannot
// connect. Closed when destroyed.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Writes all of `bytes`; false when the server has closed the connection meanwhile.
    bool send(std::string_view bytes);
    // Reads until the server closes the connection or `limit` has passed.
    Reply readUntilClosed(std::chrono::milliseconds limit);
    // Reads what comes within `limit` and returns it, the connection left open.
    std::string readFor(std::chrono::milliseconds limit);
    // Reads until what came holds `marker` (what came after it is left unread) or `limit` has
    // passed, and returns it.
    std::string readUntil(std::string_view marker, std::chrono::milliseconds limit);
    // Whether the server has closed the connection, looking for up to `limit`.
    bool isClosedWithin(std::chrono::milliseconds limit);
    // A small receive buffer, so a server's unread bytes stay on its side soon.
    void shrinkReceiveBuffer();
    int descriptor() const { return descriptor_; }

private:
    int descriptor_ = -1;
};

// `request` sent on a new connection, and what came back until the server closed it.
Reply answerTo(std::uint16_t port, std::string_view request,
               std::chrono::milliseconds limit = std::chrono::seconds(5));

} // namespace livesharetest
