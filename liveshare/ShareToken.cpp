// Making a share's token from the kernel's random source, and comparing without early exits.
#include "ShareToken.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace liveshare {

namespace {

constexpr std::string_view urlSafeDigits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Fills `bytes` from getrandom, which blocks only until the kernel's pool is first seeded and
// may return fewer bytes than asked when a signal interrupts it.
void fillRandomly(std::array<unsigned char, shareTokenBytes>& bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
}

} // namespace

std::string newShareToken() {
    static_assert(shareTokenBytes % 3 == 0, "a whole number of base64 digits");
    std::array<unsigned char, shareTokenBytes> bytes{};
    fillRandomly(bytes);
    std::string token;
    token.reserve(shareTokenBytes / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[at]} << 16) | (std::uint32_t{bytes[at + 1]} << 8) | bytes[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            token += urlSafeDigits[(group >> shift) & 0x3f];
        }
    }
    return token;
}

bool sameInConstantTime(std::string_view candidate, std::string_view secret) {
    // Every byte of the secret is looked at, and differences are gathered rather than acted on,
    // so no branch depends on where the first difference lies.
    unsigned difference = candidate.size() == secret.size() ? 0U : 1U;
    for (std::size_t at = 0; at < secret.size(); ++at) {
        const unsigned char offered =
            at < candidate.size() ? static_cast<unsigned char>(candidate[at]) : 0;
        difference |= offered ^ static_cast<unsigned char>(secret[at]);
    }
    // A volatile read keeps the compiler from turning the gathering into an early exit.
    const volatile unsigned gathered = difference;
    return gathered == 0;
}

} // namespace liveshare
