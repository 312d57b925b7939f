#pragma once

#include <optional>
#include <string_view>

#include "common/DateTime.h"

namespace talvik {

// Pairs the UTC time of day of position (GGA) sentences with a date of the
// same UTC day, for setting the clock from the receiver.
//
// Only an RMC sentence with status "A" of the current opening of the link
// gives a date: its date D and its own time of day tR are kept. A GGA at
// time tG pairs with D when tG >= tR: both lie on D, since the receiver's
// time of day has not wrapped past midnight since that RMC. A GGA earlier
// than tR by more than half a day shows that midnight has passed since: D is
// dropped until the next RMC "A". Any other RMC (no fix, or a time that
// cannot be read) drops D as well, and so does every new opening.
//
// At midnight: RMC 235959 of D, then GGA 000000 gives nothing; RMC 000000 of
// D + 1, then the next GGA pairs with D + 1.
class TGpsDatePairing {
 public:
  // A new opening of the link: no date known.
  void Reset();
  // A decoded RMC sentence: its cut text (for its time field), its status and
  // its decoded date.
  void Rmc(std::string_view sentence, bool status, TDate date);
  // A decoded GGA sentence at `ggaTime` (its own time of day). The UTC
  // date-time to set when it pairs: the date, the GGA's time and the 200 ms
  // the position reaches us late, carried into the next day past midnight.
  std::optional<TDateTime> Gga(TTime ggaTime);

  bool HasDate() const { return date_.has_value(); }

 private:
  std::optional<TDate> date_;
  long long rmcMsecs_ = 0;  // tR in milliseconds of the day
};

// The time of day of field 1 (hhmmss, optionally .sss) of a cut NMEA
// sentence; nothing when hours, minutes and seconds are not six digits of a
// valid time. Milliseconds are read as the decoders read them (0 unless
// characters 8 to 10 are an integer text).
std::optional<TTime> NmeaSentenceTime(std::string_view sentence);

// The time of day one position sentence stands for: its time plus 200 ms,
// wrapped past midnight (23:59:59.900 gives 00:00:00.100).
TTime GpsTimeOfDay(TTime ggaTime);

}  // namespace talvik
