// The program's messages: names written printable, to standard error or the typescript.
#pragma once

#include "toolkit/Settings.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace palimbo {

// Fills each "%s" of `pattern` with the next of `texts`, written printable: a file or procedure
// name holding an escape sequence would otherwise be obeyed by the terminal and garble the
// typescript, and a bidirectional control would reorder the line. An ordinary name is written
// byte for byte. Unlike printf, a "%" in a name can do no harm.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> texts);

// Writes `text` to standard error at once.
void WriteToStandardError(std::string_view text);

// `text` with its line breaks made spaces, so a message that quotes it stays one line.
std::string OnOneLine(std::string_view text);

// Writes `text` to the typescript; it is in the pane when this returns. With uiLock held.
void WriteToTypescript(std::string_view text);

// Writes to the typescript why a preference is used but not kept.
void ReportNotKept(std::string_view what, const toolkit::SettingsError& error);
// Runs `keep` (one of the Keep… of Preferences.h); when it cannot keep the preference (it throws
// toolkit::SettingsError), says so with ReportNotKept, `what` naming the preference.
void KeepOrSayWhyNot(std::string_view what, const std::function<void()>& keep);

} // namespace palimbo
