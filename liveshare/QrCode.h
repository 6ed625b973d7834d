// A link as a QR code's modules, for the window the presenter puts on the projector.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace liveshare {

// A QR code: `size` modules square, `dark` row by row.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;
};

// `text` as a QR code in byte mode at error correction level M (15% of it may be unreadable),
// the smallest version that holds it (libqrencode). Nothing when it cannot be encoded (too long
// for any version: over about 2,300 bytes). Costs a few hundred microseconds for a link.
std::optional<QrCode> qrCodeOf(std::string_view text);

} // namespace liveshare
