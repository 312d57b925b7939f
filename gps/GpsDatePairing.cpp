#include "gps/GpsDatePairing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gps/NmeaDecoders.h"
#include "gps/NmeaFields.h"

namespace talvik {

namespace {

// The receiver gives the position about 200 ms after the instant it names.
constexpr long long kGpsDelayMsecs = 200;
// A GGA this much earlier in the day than the kept RMC comes from a later day.
constexpr long long kHalfDayMsecs = kMsecsPerDay / 2;

long long Msecs(TTime t) { return std::llround(t * static_cast<double>(kMsecsPerDay)); }

// Whether an RMC's time field names its time of day in full (hhmmss): only
// then is its place in the day known. An empty or short time, which the
// decoders read as midnight or as part of a time, would let the next day's
// first GGA pair with this RMC's date.
bool NamesTheTimeInFull(std::string_view field) {
  return field.size() >= 6 &&
         std::all_of(field.begin(), field.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void TGpsDatePairing::Forget() { date_.reset(); }

void TGpsDatePairing::Rmc(std::string_view sentence, bool status, TDate date,
                          std::chrono::steady_clock::time_point now) {
  const std::string field = RmcTimeField(sentence);
  const std::optional<TTime> time =
      status && NamesTheTimeInFull(field) ? ParseNmeaTime(field) : std::nullopt;
  if (!time) {
    date_.reset();
    return;
  }
  date_ = date;
  rmcMsecs_ = Msecs(*time);
  rmcCame_ = now;
}

bool TGpsDatePairing::HasFreshDate(std::chrono::steady_clock::time_point now) const {
  return date_ && now - rmcCame_ <= kGpsDateFreshness;
}

std::optional<TDateTime> TGpsDatePairing::Gga(TTime ggaTime,
                                              std::chrono::steady_clock::time_point now,
                                              std::chrono::steady_clock::duration age) {
  if (!date_) return std::nullopt;
  if (now - rmcCame_ > kGpsDateFreshness) {
    date_.reset();
    return std::nullopt;
  }
  const long long gga = Msecs(ggaTime);
  if (gga < rmcMsecs_) {
    if (rmcMsecs_ - gga > kHalfDayMsecs) date_.reset();
    return std::nullopt;
  }
  if (age > kGpsSentenceMaxAge) return std::nullopt;
  return *date_ + static_cast<double>(gga + kGpsDelayMsecs) / static_cast<double>(kMsecsPerDay);
}

TTime GpsTimeOfDay(TTime ggaTime) {
  const long long msecs = (Msecs(ggaTime) + kGpsDelayMsecs) % kMsecsPerDay;
  return static_cast<double>(msecs) / static_cast<double>(kMsecsPerDay);
}

}  // namespace talvik
