// The user's preferences, kept between runs.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace toolkit {

// A setting that could not be kept; the message names the file.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The preferences of the user, kept between runs by QSettings in its native format under the
// organisation and application "Palimbo": on Linux the file Palimbo/Palimbo.conf in
// $XDG_CONFIG_HOME (~/.config when that is unset), read once per process for where it is. Keys
// are "group/name". Every write goes to the file at once, through a temporary file and a rename,
// so a crash leaves the old file or the new one. Each call opens the settings anew, so two
// Settings on the same file see each other's writes. GUI thread only, or under uiLock.
class Settings {
public:
    // The user's own settings.
    Settings();
    // The settings kept in `file` (in the INI format): for tests, so they need not change the
    // place of the user's.
    explicit Settings(std::string file);

    // The integer kept under `key`; nothing when there is none, it is not a whole number in
    // decimal, or the file cannot be read or parsed.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The text kept under `key`, as UTF-8; nothing when there is none or the file cannot be
    // read or parsed.
    std::optional<std::string> text(std::string_view key) const;

    // Keeps `value` under `key` and writes the file. Throws SettingsError, saying which file,
    // when it cannot be written (its folder cannot be made or written to, say). Costs one
    // rewrite of the file.
    void setInteger(std::string_view key, std::int64_t value);
    void setText(std::string_view key, std::string_view value);

    // The file the settings are kept in, as a path for messages.
    std::string fileName() const;

private:
    std::optional<std::string> file_; // nothing: the user's own
};

} // namespace toolkit
