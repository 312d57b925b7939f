#include "gps/GpsDatePairing.h"

#include <cmath>

#include "gps/NmeaDecoders.h"

namespace talvik {

namespace {

// The receiver gives the position about 200 ms after the instant it names.
constexpr long long kGpsDelayMsecs = 200;
// A GGA this much earlier in the day than the kept RMC comes from a later day.
constexpr long long kHalfDayMsecs = kMsecsPerDay / 2;

long long Msecs(TTime t) { return std::llround(t * static_cast<double>(kMsecsPerDay)); }

}  // namespace

void TGpsDatePairing::Forget() { date_.reset(); }

void TGpsDatePairing::Rmc(std::string_view sentence, bool status, TDate date,
                          std::chrono::steady_clock::time_point now) {
  const std::optional<TTime> time = status ? DecodeRmcTime(sentence) : std::nullopt;
  if (!time) {
    date_.reset();
    return;
  }
  date_ = date;
  rmcMsecs_ = Msecs(*time);
  rmcCame_ = now;
}

std::optional<TDateTime> TGpsDatePairing::Gga(TTime ggaTime,
                                              std::chrono::steady_clock::time_point now) {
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
  return *date_ + static_cast<double>(gga + kGpsDelayMsecs) / static_cast<double>(kMsecsPerDay);
}

TTime GpsTimeOfDay(TTime ggaTime) {
  const long long msecs = (Msecs(ggaTime) + kGpsDelayMsecs) % kMsecsPerDay;
  return static_cast<double>(msecs) / static_cast<double>(kMsecsPerDay);
}

}  // namespace talvik
