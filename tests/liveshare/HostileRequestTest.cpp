// The share against requests no browser sends: each gets the one 404, or is closed unanswered,
// and only the one page and the channel under the token are ever served.
#include "RawConnection.h"
#include "ShareFixture.h"

#include "export/LiveMessages.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace livesharetest {

namespace {

using namespace std::chrono_literals;

// What a row of the table expects. The switch in the test below turns each value into its checks,
// so a new value needs a case there.
enum class Outcome {
    Page,             // 200 with the page
    PageHead,         // 200 with the page's length and no body
    NotFound,         // the one 404
    ClosedUnanswered, // closed with nothing written
};

// The request is a function and not a text because the table is built before any share runs, while
// the token is known only once the fixture has started one.
struct HostileCase {
    const char* what;
    // The request, given the token.
    std::function<std::string(const std::string& token)> request;
    Outcome outcome;
};

// Lets gtest name the failing row by its description instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const HostileCase& hostile) {
    return out << hostile.what;
}

// The target is put in exactly as given, so dot segments, escapes and double slashes reach the
// share unchanged. Each line in `headers` must bring its own line end, because the last "\r\n"
// here is the blank line that ends the head.
std::string get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// The token with its last digit changed: all but one byte right.
std::string nearlyToken(const std::string& token) {
    // The last character becomes 'A', or 'B' where it was 'A' already, so the result always
    // differs from the token while keeping its length. The token must not be empty.
    std::string near = token;
    near.back() = near.back() == 'A' ? 'B' : 'A';
    return near;
}

// A complete set of upgrade headers, so that a row using it is refused for its path or its method
// and not for a missing header. Every line is ended, as get() requires.
constexpr const char* upgradeHeaders = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                       "Sec-WebSocket-Version: 13\r\n";

// Each row runs with a fixture of its own, so no request can be affected by what an earlier row
// did to the share.
class HostileRequestTest : public ShareFixture, public testing::WithParamInterface<HostileCase> {};

// Whatever the row, the share has to close the connection, and this is asserted first because the
// other checks make sense only for a finished answer.
TEST_P(HostileRequestTest, IsAnsweredAsTheRulesSay) {
    const Reply reply = answerTo(port, GetParam().request(token));
    ASSERT_TRUE(reply.closedByServer) << "the connection was left open";
    switch (GetParam().outcome) {
    case Outcome::Page:
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        EXPECT_EQ(reply.body(), page);
        break;
    case Outcome::PageHead:
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        // HEAD has to announce the length GET would send, though no body follows.
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(page.size()));
        EXPECT_EQ(reply.body(), "");
        break;
    case Outcome::NotFound:
        EXPECT_EQ(reply.status(), 404) << reply.bytes;
        EXPECT_EQ(reply.body(), "Not found\n");
        break;
    case Outcome::ClosedUnanswered:
        // Compares all the bytes received, so even an error status would fail here.
        EXPECT_EQ(reply.bytes, "");
        break;
    }
    // One answer at most, and never an upgrade after it.
    EXPECT_LE(reply.statusLines(), 1) << reply.bytes;
    // The upgrade rows need this: a refusal followed by a switch to the channel would otherwise be
    // missed.
    EXPECT_EQ(reply.bytes.find("101 Switching"), std::string::npos) << reply.bytes;
}

// The rows run from requests that must still get the page, through those that get the 404, to
// those closed without a word. Odd but valid spellings of the page's address (an absolute URL, an
// escaped character) are served; an address that only leads there after dot segments or a double
// slash are folded is not. The lambdas take `auto&`, which becomes a const reference to the token,
// so a row that changes it must copy it first.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileRequestTest,
    testing::Values(
        HostileCase{"the page", [](auto& t) { return get("/" + t + "/"); }, Outcome::Page},
        HostileCase{"HEAD of the page",
                    [](auto& t) { return "HEAD /" + t + "/ HTTP/1.1\r\nHost: x\r\n\r\n"; },
                    Outcome::PageHead},
        HostileCase{"HTTP/1.0, bare line ends",
                    [](auto& t) { return "GET /" + t + "/ HTTP/1.0\n\n"; }, Outcome::Page},
        HostileCase{"blank lines before the request line",
                    [](auto& t) { return "\r\n\r\n" + get("/" + t + "/"); }, Outcome::Page},
        HostileCase{
            "a head just within 8 KiB",
            [](auto& t) { return get("/" + t + "/", "X-Pad: " + std::string(8000, 'a') + "\r\n"); },
            Outcome::Page},
        HostileCase{"an absolute URL of the page",
                    [](auto& t) { return get("http://127.0.0.1/" + t + "/"); }, Outcome::Page},
        HostileCase{"no token", [](auto&) { return get("/"); }, Outcome::NotFound},
        HostileCase{"a wrong token of the right length",
                    [](auto& t) { return get("/" + std::string(t.size(), 'Q') + "/"); },
                    Outcome::NotFound},
        HostileCase{"the token with its last digit wrong",
                    [](auto& t) { return get("/" + nearlyToken(t) + "/"); }, Outcome::NotFound},
        HostileCase{"half the token", [](auto& t) { return get("/" + t.substr(0, 12) + "/"); },
                    Outcome::NotFound},
        HostileCase{"the token and more", [](auto& t) { return get("/" + t + "x/"); },
                    Outcome::NotFound},
        HostileCase{"the token without its slash", [](auto& t) { return get("/" + t); },
                    Outcome::NotFound},
        HostileCase{"the token in another case",
                    [](auto& t) {
                        // Swaps the case of every letter and leaves digits alone: "aB3" becomes
                        // "Ab3". The token is compared with case, so this is simply a wrong one.
                        std::string other = t;
                        for (char& c : other) {
                            c = static_cast<char>(std::islower(static_cast<unsigned char>(c))
                                                      ? std::toupper(c)
                                                      : std::tolower(c));
                        }
                        return get("/" + other + "/");
                    },
                    Outcome::NotFound},
        HostileCase{"a file beside the page", [](auto& t) { return get("/" + t + "/page.js"); },
                    Outcome::NotFound},
        HostileCase{"/../ out of the token",
                    [](auto& t) { return get("/" + t + "/../../etc/passwd"); }, Outcome::NotFound},
        HostileCase{"/../ back into the token", [](auto& t) { return get("/x/../" + t + "/"); },
                    Outcome::NotFound},
        HostileCase{"%2e%2e", [](auto& t) { return get("/" + t + "/%2e%2e/%2e%2e/etc/passwd"); },
                    Outcome::NotFound},
        HostileCase{"the token with a percent escape (the same address spelled otherwise)",
                    [](auto& t) {
                        // Room for '%', two hex digits and the closing zero. A token starting with
                        // 'A' (0x41) gives "%41", followed by the rest of the token from its
                        // second character. Once decoded it is the same address, hence the page
                        // and not a 404.
                        char escape[4];
                        std::snprintf(escape, sizeof escape, "%%%02X",
                                      static_cast<unsigned char>(t[0]));
                        return get("/" + std::string(escape) + t.substr(1) + "/");
                    },
                    Outcome::Page},
        HostileCase{"a query", [](auto& t) { return get("/" + t + "/?debug=1"); },
                    Outcome::NotFound},
        HostileCase{"an absolute URL elsewhere", [](auto&) { return get("http://example.com/"); },
                    Outcome::NotFound},
        HostileCase{"an absolute URL out of the token",
                    [](auto& t) { return get("http://127.0.0.1/" + t + "/../x"); },
                    Outcome::NotFound},
        HostileCase{"a double slash", [](auto& t) { return get("//" + t + "/"); },
                    Outcome::NotFound},
        HostileCase{"POST",
                    [](auto& t) {
                        // The two announced bytes are really sent, so the request is whole and the
                        // method alone decides.
                        return "POST /" + t +
                               "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi";
                    },
                    Outcome::NotFound},
        HostileCase{"PUT",
                    [](auto& t) {
                        // A length of 0 makes this a complete request too, with no body to wait
                        // for.
                        return "PUT /" + t + "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
                    },
                    Outcome::NotFound},
        HostileCase{"DELETE",
                    [](auto& t) { return "DELETE /" + t + "/ HTTP/1.1\r\nHost: x\r\n\r\n"; },
                    Outcome::NotFound},
        HostileCase{"OPTIONS",
                    [](auto& t) { return "OPTIONS /" + t + "/ HTTP/1.1\r\nHost: x\r\n\r\n"; },
                    Outcome::NotFound},
        HostileCase{"CONNECT",
                    [](auto&) {
                        // The target of CONNECT is a host and port without any slash, so it has to
                        // be refused without being taken for a path.
                        return std::string("CONNECT example.com:443 HTTP/1.1\r\nHost: x\r\n\r\n");
                    },
                    Outcome::NotFound},
        HostileCase{"a made-up method",
                    [](auto& t) { return "BREW /" + t + "/ HTTP/1.1\r\nHost: x\r\n\r\n"; },
                    Outcome::NotFound},
        HostileCase{"a plain GET of the channel", [](auto& t) { return get("/" + t + "/channel"); },
                    Outcome::NotFound},
        HostileCase{"an upgrade of the page",
                    [](auto& t) { return get("/" + t + "/", upgradeHeaders); }, Outcome::NotFound},
        HostileCase{"an upgrade of the page, Connection listing more",
                    [](auto& t) {
                        // Another valid spelling of an upgrade: "WebSocket" in mixed case, and
                        // Connection as a list with Upgrade second. A check for the exact text
                        // "Connection: Upgrade" would miss it and might serve the page.
                        return get("/" + t + "/",
                                   "Upgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                   "Sec-WebSocket-Version: 13\r\n");
                    },
                    Outcome::NotFound},
        HostileCase{"an upgrade of the channel under a wrong token",
                    [](auto& t) { return get("/" + nearlyToken(t) + "/channel", upgradeHeaders); },
                    Outcome::NotFound},
        HostileCase{"an upgrade of the channel by POST",
                    [](auto& t) {
                        // Path, token and headers are all those of a real upgrade; only the method
                        // is wrong, since a WebSocket handshake must be a GET.
                        return "POST /" + t + "/channel HTTP/1.1\r\nHost: x\r\n" + upgradeHeaders +
                               "\r\n";
                    },
                    Outcome::NotFound},
        HostileCase{"an Upgrade without Connection: Upgrade on the channel",
                    [](auto& t) { return get("/" + t + "/channel", "Upgrade: websocket\r\n"); },
                    Outcome::NotFound},
        HostileCase{"a head of 9 KiB",
                    [](auto& t) {
                        // The padding alone is 9216 bytes, past the 8192 of the limit, while the
                        // row with 8000 bytes stays within it. Together they hold the limit from
                        // both sides.
                        return get("/" + t + "/", "X-Pad: " + std::string(9 * 1024, 'a') + "\r\n");
                    },
                    Outcome::ClosedUnanswered},
        HostileCase{"9 KiB of blank lines before the request",
                    [](auto& t) { return std::string(9 * 1024, '\n') + get("/" + t + "/"); },
                    Outcome::ClosedUnanswered},
        HostileCase{"a request that never ends its head",
                    [](auto& t) { return "GET /" + t + "/ HTTP/1.1\r\nHost: x\r\n"; },
                    Outcome::ClosedUnanswered},
        HostileCase{"a body the page does not take",
                    [](auto& t) {
                        // The token and the method are right, yet the announced body of 1,000,000
                        // bytes gets the connection closed without an answer. Only 100,000 are
                        // sent, so a share that waited for the whole body would wait in vain.
                        return "GET /" + t +
                               "/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" +
                               std::string(100000, 'b');
                    },
                    Outcome::ClosedUnanswered},
        HostileCase{"binary garbage",
                    [](auto&) {
                        std::string garbage;
                        for (int byte = 0; byte < 4096; ++byte) {
                            // 131 is odd, so every run of 256 bytes holds each value once: 7, 138,
                            // 13 and so on, the same on each run. Line feeds do occur, but
                            // neighbouring bytes always differ by 131 modulo 256, so two never
                            // stand together and no blank line ends the head.
                            garbage += static_cast<char>((byte * 131 + 7) % 256);
                        }
                        return garbage;
                    },
                    Outcome::ClosedUnanswered},
        HostileCase{"garbage ending in a blank line",
                    [](auto&) {
                        // Here the head does end, with two line feeds, but what stands before them
                        // is no request line. The length of 13 must be given because the literal
                        // has zero bytes inside, the first of them at index 4.
                        return std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\n\n", 13);
                    },
                    Outcome::ClosedUnanswered}));

TEST_F(ShareFixture, EveryAnswerCarriesTheProtectiveHeaders) {
    // This local hides the fixture's `page` for the rest of the test; here it is the answer and
    // not the page's text.
    const Reply page = answerTo(port, pageRequest());
    const Reply missing = answerTo(port, "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
    for (const Reply* reply : {&page, &missing}) {
        EXPECT_EQ(reply->header("Cache-Control"), "no-store");
        EXPECT_EQ(reply->header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(reply->header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply->header("Connection"), "close");
    }
    // The page carries the policy it was published with, while the 404 has a fixed one of its own
    // that allows nothing to load.
    EXPECT_EQ(page.header("Content-Security-Policy"), policy);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(missing.header("Content-Security-Policy"),
              "default-src 'none'; base-uri 'none'; form-action 'none'");
}

TEST_F(ShareFixture, TheNotFoundSaysTheSameWhateverWasWrong) {
    // No detail: the same bytes for a wrong path, a nearly right token and another method.
    const Reply wrongPath = answerTo(port, "GET /x HTTP/1.1\r\nHost: x\r\n\r\n");
    // The answers are compared whole, status line and headers included, so a difference in any
    // header would also tell a near miss from a plain wrong path.
    const Reply nearToken = answerTo(port, get("/" + nearlyToken(token) + "/"));
    const Reply otherMethod = answerTo(port, "DELETE /" + token + "/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(wrongPath.bytes, nearToken.bytes);
    EXPECT_EQ(wrongPath.bytes, otherMethod.bytes);
}

TEST_F(ShareFixture, NothingSentAfterTheRequestIsRead) {
    // Two requests on one connection: the first is answered and the connection closed; the second
    // (a head with no limit on it) is never parsed.
    const Reply reply = answerTo(port, pageRequest() + pageRequest() +
                                           "GET /x HTTP/1.1\r\nX: " + std::string(20000, 'a'));
    // The requests go out in one piece, so the later ones have probably arrived when the first is
    // answered. A single status line shows that they got no answer, not even an error for the
    // overlong third.
    EXPECT_TRUE(reply.closedByServer);
    EXPECT_EQ(reply.statusLines(), 1) << reply.bytes.substr(0, 400);
    EXPECT_EQ(reply.status(), 200);
}

TEST_F(ShareFixture, ARequestSentByteByByteIsCutAtItsDeadline) {
    // One byte each 50 ms: the 400 ms deadline runs out before the request is whole.
    RawConnection connection(port);
    // The request is a valid one that would get the page if it arrived in time; only its pace is
    // wrong.
    const std::string request = pageRequest();
    std::size_t sent = 0;
    bool closed = false;
    while (sent < request.size() && !closed) {
        connection.send(request.substr(sent++, 1));
        // This wait does two things: it spaces the bytes 50 ms apart and notices the closing. At
        // that pace about eight bytes fit into the deadline, which runs for the request as a
        // whole; if each byte renewed it, the loop would send everything.
        closed = connection.isClosedWithin(50ms);
    }
    EXPECT_TRUE(closed);
    // Shows that the cut came in the middle of the request and not after its last byte.
    EXPECT_LT(sent, request.size());
}

TEST_F(ShareFixture, AnAnswerNotTakenIsCutAtItsDeadline) {
    // A reader that asks for the page and never reads it: the answer does not move, and the
    // connection goes at the deadline instead of holding the page forever.
    const auto settings = testSettings();
    // 4 MiB is meant to be far more than the connection's buffers hold, so that sending must stall
    // when nobody reads. A small page would fit into them and count as sent.
    const std::string big(4 * 1024 * 1024, 'x');
    share.publishPage({big, policy, pageexport::placeMessage({}, 2)}, "{}");
    // The page is replaced on the share's thread; a first reader waits for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // HEAD gives the length without carrying the 4 MiB, so asking again and again is
            // cheap. The new length shows that the big page is the one now served.
            return answerTo(port, pageRequest("HEAD")).header("Content-Length") ==
                   std::to_string(big.size());
        },
        5000));
    RawConnection stalled(port);
    // Shrunk before the request goes out, so that little of the answer can be taken in while
    // nothing reads it.
    stalled.shrinkReceiveBuffer();
    stalled.send(pageRequest());
    // Nothing read for longer than the deadline: the server has given up on it.
    std::this_thread::sleep_for(settings.limits.requestDeadline * 2);
    // Collects what was already on its way before the cut and then sees the end of the connection.
    const Reply rest = stalled.readUntilClosed(5s);
    EXPECT_TRUE(rest.closedByServer);
    // The body alone would be 4,194,304 bytes, so fewer in all, headers included, means that the
    // answer was cut off and not merely delivered late.
    EXPECT_LT(rest.bytes.size(), big.size());
}

} // namespace

} // namespace livesharetest
