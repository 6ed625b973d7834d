// The presenter's clock: the time since start-up or the last reset, and the time of day.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace palimbo {

// What the clock says: "elapsed 12:34 — clock 14:05". The time elapsed in minutes and seconds,
// from an hour on also in hours ("elapsed 1:02:03"); the time of day as hours and minutes of the
// 24-hour clock, from `timeOfDay` (as localtime_r gives it).
std::string ClockLine(std::chrono::seconds elapsed, const std::tm& timeOfDay);

// What screen readers read of the clock, which they know by the steady name "Time": the same
// to the minute, in words ("elapsed 12 minutes — clock 14:05", "elapsed 1 hour 2 minutes
// — clock 14:05"), so it changes at most twice a minute rather than every second.
std::string SpokenClockLine(std::chrono::seconds elapsed, const std::tm& timeOfDay);

// Starts the clock at 0 and shows it, when the controller has one, then once a second; screen
// readers know the clock as "Time" and are told of no change of its text. At
// start-up, on the GUI thread, with or without uiLock.
void StartPresenterClock();
// Ctrl+T: the clock starts again at 0. Nothing without a clock in the controller. GUI thread,
// with uiLock held.
void ResetPresenterClock();

} // namespace palimbo
