// The program's name and version, as --version gives them and an exported page names its maker.
#pragma once

#include <string_view>

#ifndef PALIMBO_VERSION
#error "PALIMBO_VERSION must be defined by the build (the project's version)"
#endif

namespace palimbo {

// "palimbo 0.1.0": the program's name and the project's version.
inline constexpr std::string_view programAndVersion = "palimbo " PALIMBO_VERSION;

} // namespace palimbo
