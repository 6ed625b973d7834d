// The built-in bundle: a table of one resource, the controller layout.
#include "PalimboBundle.h"

extern const char palimboLayoutText[]; // generated from Palimbo.plf at build time

namespace palimbo {

PalimboBundle::PalimboBundle() : layout_(palimboLayoutText) {}

const PalimboBundle& PalimboBundle::Get() {
    static const PalimboBundle bundle;
    return bundle;
}

std::optional<std::string> PalimboBundle::LookUp(std::string_view name) const {
    if (name != controllerLayoutName) {
        return std::nullopt;
    }
    return layout_;
}

} // namespace palimbo
