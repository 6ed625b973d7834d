// The secret in a share's links, and comparing a request's path with it.
#pragma once

#include <string>
#include <string_view>

namespace liveshare {

// How many random bytes a token holds: 144 bits, at least the 128 that make guessing hopeless,
// and a whole number of base64 digits.
inline constexpr std::size_t shareTokenBytes = 18;

// A new token: shareTokenBytes from the system's secure random source (getrandom), written in
// the URL-safe base64 alphabet ("A"-"Z", "a"-"z", "0"-"9", "-", "_") without padding, so it stands
// in a path as it is. Throws std::system_error when the random source fails.
std::string newShareToken();

// True when `candidate` is exactly `secret`. Takes the same time for every candidate of a given
// length whatever it has in common with `secret`, so the time of an answer tells nothing of how
// much of a guess was right.
bool sameInConstantTime(std::string_view candidate, std::string_view secret);

} // namespace liveshare
