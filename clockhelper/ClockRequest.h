#pragma once

#include <time.h>

#include <cstddef>
#include <string_view>

namespace talvik {

// What the window asks of the clock helper, on the helper's command line
// and nothing else:
//
//   set-clock 2026-03-01T12:00:00.250Z 8123.456789012 1500
//
// the UTC time to set; the CLOCK_MONOTONIC instant (seconds, then
// nanoseconds) that time belongs to; and how far, in microseconds, that time
// may be from the true time, either way, as its source and road allow. The
// helper adds the time elapsed since the instant, so that starting a process
// adds no error to the setting, and tells the kernel the uncertainty.
// Exactly three arguments: the window and the helper come in one package,
// so no other form is ever asked for.

// The clock is set only within these bounds: a time outside them is a
// wrong source (a receiver's week rollover, a two-digit year), not a fix.
inline constexpr time_t kEarliestSetting = 946'684'800;  // 2000-01-01T00:00:00Z
inline constexpr time_t kLatestSetting = 4'102'444'800;  // 2100-01-01T00:00:00Z, excluded
// The window starts the helper as soon as it read the instant: an instant
// older than this belongs to some other request, or to another boot.
inline constexpr time_t kLongestDelaySeconds = 60;

// The uncertainty has at most this many digits: under 1000 s, far beyond
// any time the kernel would still call synchronised.
inline constexpr std::size_t kUncertaintyDigits = 9;
inline constexpr long kLargestUncertaintyMicros = 999'999'999;

// The helper's exit statuses (sysexits.h's values).
inline constexpr int kHelperDone = 0;
inline constexpr int kHelperBadRequest = 64;  // EX_USAGE: refused before any system call
inline constexpr int kHelperNoRight = 77;     // EX_NOPERM: the system said EPERM
inline constexpr int kHelperRefused = 71;     // EX_OSERR: the system refused otherwise

enum class TRequestError {
  None,
  ArgumentCount,         // not exactly three arguments
  MalformedUtc,          // not YYYY-MM-DDTHH:MM:SS[.fraction]Z, or no such date or time
  UtcOutOfRange,         // before kEarliestSetting or from kLatestSetting on
  MalformedInstant,      // not SECONDS.NNNNNNNNN
  MalformedUncertainty,  // not 1 to kUncertaintyDigits decimal digits
  InstantInFuture,       // the monotonic clock has not reached it yet
  InstantTooOld,         // more than kLongestDelaySeconds ago
  ClockUnreadable,       // the monotonic clock gave no time (not the request's fault)
};

// "YYYY-MM-DDTHH:MM:SS[.f]Z", 1 to 9 fraction digits; no leap second. Any
// other text, or a date that does not exist, is false.
bool ParseUtcArgument(std::string_view text, timespec& out);
// "SECONDS.NNNNNNNNN", exactly nine nanosecond digits.
bool ParseMonotonicArgument(std::string_view text, timespec& out);

// "MICROSECONDS": 1 to kUncertaintyDigits decimal digits, nothing else.
bool ParseUncertaintyArgument(std::string_view text, long& micros);

// The request as the helper's arguments (argv[0] excluded) give it: read
// and checked for form, nothing asked of the system yet.
struct TClockRequest {
  timespec Utc{};      // the time to set, as it was at Instant
  timespec Instant{};  // on CLOCK_MONOTONIC
  long UncertaintyMicros = 0;
};
TRequestError ParseClockRequest(int count, const char* const* args, TClockRequest& request);

// The corrected time: `utc` plus (`now` - `instant`), when `now` is not
// before `instant` nor more than kLongestDelaySeconds after it, and the sum
// lies from kEarliestSetting to before kLatestSetting. Any three values are
// safe: nanoseconds outside 0-999 999 999 are refused, and the elapsed time
// is bounded before it is added. Pure: the helper's only arithmetic, tested
// on its own.
TRequestError CorrectedSetting(const timespec& utc, const timespec& instant, const timespec& now,
                               timespec& setting);

// What the helper says of a refused request, in French.
const char* RequestErrorText(TRequestError error);

}  // namespace talvik
