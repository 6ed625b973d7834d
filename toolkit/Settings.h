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

// The preferences of the user, kept between runs by QSettings in the INI format in one file:
// Palimbo/Palimbo.conf in $XDG_CONFIG_HOME (~/.config when that is unset), where QSettings
// itself would keep the settings of the organisation and application "Palimbo"; where that is,
// is read once per process. Keys are "group/name". Every write goes to the file at once,
// through a temporary file and a rename, so a crash leaves the old file or the new one. Each call
// opens the settings anew, so two Settings on the same file see each other's writes.
//
// A settings file that is not a regular file (a named pipe, whose opening would wait for a
// writer for ever; a device; a folder), or whose folder is not a folder, is never opened: it
// reads as holding nothing, and keeping a value in it fails. A file that cannot be read as
// settings (bytes of another kind) is left as it is: it reads as holding nothing, and keeping a
// value fails rather than write over it. GUI thread only, or under uiLock.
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

    // Keeps `value` under `key` and writes the file. Throws SettingsError, saying which file and
    // why, when it cannot be kept: the file or its folder cannot be made or written to, the file
    // is not a regular file, or it holds something other than settings (it is then not written).
    // Costs one rewrite of the file.
    void setInteger(std::string_view key, std::int64_t value);
    void setText(std::string_view key, std::string_view value);

    // The file the settings are kept in, as a path for messages. Opens nothing.
    std::string fileName() const;

private:
    std::string file_;
};

} // namespace toolkit
