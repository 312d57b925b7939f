#pragma once

#include <time.h>

#include <chrono>
#include <string>

namespace talvik {

struct TCalendarTime;

// The clock helper's arguments, as this side writes them; the helper reads
// them (clockhelper/ClockRequest.h) and carries nothing of this writing.

// "2026-03-01T12:00:00.250Z": the UTC time to set, to the millisecond.
std::string UtcArgument(const TCalendarTime& utc);
// "8123.456789012": the CLOCK_MONOTONIC instant the time belongs to.
std::string MonotonicArgument(const timespec& instant);
// How far the time may be off, in microseconds, as a request carries it.
// What it cannot carry (below zero, or kUncertaintyUnknown and anything else
// beyond its digits) becomes its largest value, which is never called
// synchronised.
long RequestUncertainty(std::chrono::microseconds uncertainty);
// "1500": RequestUncertainty as the helper reads it.
std::string UncertaintyArgument(std::chrono::microseconds uncertainty);

}  // namespace talvik
