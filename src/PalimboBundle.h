// The resources built into the program: the controller layout "Palimbo.plf".
#pragma once

#include "toolkit/ResourcePath.h"

#include <optional>
#include <string>
#include <string_view>

namespace palimbo {

// The name of the controller layout, in the bundle and in a PALIMBO directory.
inline constexpr std::string_view controllerLayoutName = "Palimbo.plf";

class PalimboBundle : public toolkit::Bundle {
public:
    // The one shared bundle, made on the first call. Not thread-safe on the first call; the
    // program makes that call once, at start-up, on the main thread.
    static const PalimboBundle& Get();

    // The controller layout's text for exactly controllerLayoutName (same bytes, same length);
    // nothing for any other name.
    std::optional<std::string> LookUp(std::string_view name) const;
    std::optional<std::string> lookUp(std::string_view name) const override { return LookUp(name); }

private:
    PalimboBundle();
    std::string layout_;
};

} // namespace palimbo
