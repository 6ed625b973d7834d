// Raw TCP for the share's tests: POSIX sockets with poll deadlines.
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace livesharetest {

namespace {

using Clock = std::chrono::steady_clock;

// Changes case only, one char for one char, so a position found in the result is the same position
// in `text`; header() relies on that. The lambda takes unsigned char because tolower is undefined
// for negative values, which a plain char above 0x7f may have.
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Waits up to `limit` for something to read; false when none came.
bool readable(int descriptor, std::chrono::milliseconds limit) {
    pollfd waiting{descriptor, POLLIN, 0};
    // A negative timeout would make poll wait without end, hence the clamp to 0. A hang-up or an
    // error also makes poll return above 0, so the caller's recv is what finds out about a close.
    return poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(0, limit.count()))) > 0;
}

} // namespace

int Reply::statusLines() const {
    int count = 0;
    for (std::size_t at = bytes.find("HTTP/1."); at != std::string::npos;
         at = bytes.find("HTTP/1.", at + 1)) {
        // Counts a match only at the very start or right after a newline, so the same text in the
        // middle of a line does not pass for another answer.
        if (at == 0 || bytes[at - 1] == '\n') {
            ++count;
        }
    }
    return count;
}

int Reply::status() const {
    // In "HTTP/1.1 404" the code starts at offset 9 and ends at 12, so anything shorter has no
    // whole code to read.
    if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.size() < 12) {
        return 0;
    }
    return std::stoi(bytes.substr(9, 3));
}

std::string Reply::header(std::string_view name) const {
    const std::size_t end = bytes.find("\r\n\r\n");
    // Without a blank line `end` is npos and everything that came is searched.
    const std::string head = lowered(bytes.substr(0, end));
    // The leading line break ties the match to the start of a header line: asking for "type" does
    // not find "Content-Type: ".
    const std::string wanted = "\r\n" + lowered(name) + ": ";
    const std::size_t at = head.find(wanted);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + wanted.size();
    const std::size_t lineEnd = head.find("\r\n", start);
    // The position comes from the lowered copy, but the value is cut from `bytes`, so it keeps its
    // case. The last header has no line break after it in `head` and runs to the end.
    return bytes.substr(start, (lineEnd == std::string::npos ? head.size() : lineEnd) - start);
}

std::string Reply::body() const {
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : bytes.substr(end + 4);
}

RawConnection::RawConnection(std::uint16_t port) {
    descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor_ < 0) {
        throw std::system_error(errno, std::generic_category(), "socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, so it is kept first. The destructor does not run for a
        // constructor that throws, so the descriptor has to be closed here.
        const int error = errno;
        ::close(descriptor_);
        throw std::system_error(error, std::generic_category(), "connect");
    }
}

RawConnection::~RawConnection() {
    ::close(descriptor_);
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the whole test process.
        const ssize_t sent = ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The kernel may take only part: of 10 bytes with 4 sent, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

Reply RawConnection::readUntilClosed(std::chrono::milliseconds limit) {
    Reply reply;
    // One end for the whole call, so a server that sends a byte now and then cannot stretch the
    // wait beyond `limit`.
    const Clock::time_point end = Clock::now() + limit;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !readable(descriptor_, left)) {
            reply.timedOut = true;
            return reply;
        }
        const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, 0);
        // 0 is an orderly close and a negative result an error such as a reset; both count as
        // closed. What came before stays in the reply.
        if (got <= 0) {
            reply.closedByServer = true;
            return reply;
        }
        reply.bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string RawConnection::readFor(std::chrono::milliseconds limit) {
    std::string bytes;
    const Clock::time_point end = Clock::now() + limit;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !readable(descriptor_, left)) {
            return bytes;
        }
        const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, 0);
        // A close ends the wait early and looks the same to the caller as the time running out.
        if (got <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string RawConnection::readUntil(std::string_view marker, std::chrono::milliseconds limit) {
    std::string bytes;
    const Clock::time_point end = Clock::now() + limit;
    // The callers must look for the marker in the result themselves, since a timeout or a close
    // returns what came so far. An empty marker is found at once and nothing is read.
    while (bytes.find(marker) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0 || !readable(descriptor_, left)) {
            return bytes;
        }
        // One byte at a time: nothing past the marker is taken from the socket.
        char byte = 0;
        if (::recv(descriptor_, &byte, 1, 0) != 1) {
            return bytes;
        }
        bytes += byte;
    }
    return bytes;
}

bool RawConnection::isClosedWithin(std::chrono::milliseconds limit) {
    // Bytes that arrive meanwhile are read and dropped, so a later read on this connection does
    // not see them.
    return readUntilClosed(limit).closedByServer;
}

void RawConnection::shrinkReceiveBuffer() {
    const int size = 4096;
    setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

Reply answerTo(std::uint16_t port, std::string_view request, std::chrono::milliseconds limit) {
    RawConnection connection(port);
    // The result is left aside: a server may answer and close before it has taken the whole
    // request, and that answer is still wanted.
    connection.send(request);
    return connection.readUntilClosed(limit);
}

} // namespace livesharetest
