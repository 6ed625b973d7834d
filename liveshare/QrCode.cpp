// The QR code of a link, through libqrencode.
#include "QrCode.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace liveshare {

std::optional<QrCode> qrCodeOf(std::string_view text) {
    const std::string data(text); // the library wants it NUL-terminated
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> encoded(
        QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!encoded) {
        return std::nullopt;
    }
    QrCode code;
    code.size = encoded->width;
    const auto modules = static_cast<std::size_t>(code.size) * static_cast<std::size_t>(code.size);
    code.dark.reserve(modules);
    // Each module is one byte; its lowest bit says dark.
    for (std::size_t index = 0; index < modules; ++index) {
        code.dark.push_back((encoded->data[index] & 1U) != 0);
    }
    return code;
}

} // namespace liveshare
