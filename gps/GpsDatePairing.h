#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "common/DateTime.h"

namespace talvik {

// Pairs the UTC time of day of position (GGA) sentences with a date of the
// same UTC day, for setting the clock from the receiver.
//
// Only an RMC sentence with status "A" of the current opening of the link
// gives a date: its date D, its own time of day tR and the instant it came
// by the machine's monotonic clock are kept. A GGA at time tG pairs with D
// when tG >= tR and D came at most kGpsDateFreshness ago: both then lie on
// D, since the receiver's time of day has not wrapped past midnight since
// that RMC. The freshness bound is what makes that sure: a GGA-only stream
// goes round the clock in a day, and its tG would again pass tR on the next
// day. A stale D is dropped until the next RMC "A"; so is D when a GGA comes
// earlier than tR by more than half a day (midnight has passed). Any other
// RMC (no fix, or a time or date out of range) drops D as well, and so does
// every new opening. tR is read as the GGA times are (ParseNmeaTime), so the
// two compare alike: an empty time field is midnight on either side.
//
// At midnight: RMC 235959 of D, then GGA 000000 gives nothing; RMC 000000 of
// D + 1, then the next GGA pairs with D + 1.
class TGpsDatePairing {
 public:
  // No date known: a new opening of the link, or an RMC sentence whose
  // fields cannot be read.
  void Forget();
  // A decoded RMC sentence that came at `now`: its cut text (for its time
  // field), its status and its decoded date.
  void Rmc(std::string_view sentence, bool status, TDate date,
           std::chrono::steady_clock::time_point now);
  // A decoded GGA sentence at `ggaTime` (its own time of day) decoded at
  // `now`, `age` after its first byte came from the port. The UTC date-time
  // to set when it pairs: the date, the GGA's time and the 200 ms the
  // position reaches us late, carried into the next day past midnight. A
  // GGA older than kGpsSentenceMaxAge sets nothing (its time is that much
  // behind), though it still tells a day change: the next one may set.
  std::optional<TDateTime> Gga(TTime ggaTime, std::chrono::steady_clock::time_point now,
                               std::chrono::steady_clock::duration age);

  bool HasDate() const { return date_.has_value(); }
  // Whether a date is kept that came at most kGpsDateFreshness before `now`,
  // so that a GGA may still pair with it: what a pending setting waits for
  // when there is none.
  bool HasFreshDate(std::chrono::steady_clock::time_point now) const;

 private:
  std::optional<TDate> date_;
  long long rmcMsecs_ = 0;  // tR in milliseconds of the day
  std::chrono::steady_clock::time_point rmcCame_{};
};

// How long after its RMC sentence a date may still pair with a GGA time. The
// receiver repeats its RMC every second or so; a date older than this says
// the RMC sentences stopped or became unreadable.
inline constexpr std::chrono::seconds kGpsDateFreshness{60};

// How long after its first byte came a position sentence may still set the
// clock. Its time is behind the true time by what it waited (the line's
// queue, the user-interface thread); beyond this it would be further off
// than the uncertainty a setting is told (kGpsTimeUncertainty).
inline constexpr std::chrono::milliseconds kGpsSentenceMaxAge{1000};

// The time of day one position sentence stands for: its time plus 200 ms,
// wrapped past midnight (23:59:59.900 gives 00:00:00.100).
TTime GpsTimeOfDay(TTime ggaTime);

// How far that time may be from the true time when its sentence is read,
// either way. The 200 ms are a usual lateness, not a bound: the receiver
// first computes its fix, then sends what comes before the GGA and the GGA
// itself, at 4800 baud 2 ms a byte (from 100 to 420 ms in the real captures,
// the GGA first or after RMC, VTG or RMB sentences), and the sentence then
// waits for the user-interface thread. A second covers the slowest of them
// with room for the receiver's own work, which no capture shows.
inline constexpr std::chrono::milliseconds kGpsTimeUncertainty{1000};

}  // namespace talvik
