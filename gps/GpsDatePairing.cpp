#include "gps/GpsDatePairing.h"

#include <cmath>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "gps/NmeaFields.h"

namespace talvik {

namespace {

// The receiver gives the position about 200 ms after the instant it names.
constexpr long long kGpsDelayMsecs = 200;
// A GGA this much earlier in the day than the kept RMC comes from a later day.
constexpr long long kHalfDayMsecs = kMsecsPerDay / 2;

long long Msecs(TTime t) { return std::llround(t * static_cast<double>(kMsecsPerDay)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void TGpsDatePairing::Forget() { date_.reset(); }

void TGpsDatePairing::Rmc(std::string_view sentence, bool status, TDate date,
                          std::chrono::steady_clock::time_point now) {
  const std::optional<TTime> time = status ? NmeaSentenceTime(sentence) : std::nullopt;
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

std::optional<TTime> NmeaSentenceTime(std::string_view sentence) {
  std::vector<std::string> fields;
  SplitNmeaFields(sentence, fields);
  std::string field = NmeaField(fields, 1);
  if (field.size() < 6) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!IsDigit(field[i])) return std::nullopt;
  }
  if (field.size() < 10) field += ".000";
  const int hours = std::stoi(field.substr(0, 2));
  const int minutes = std::stoi(field.substr(2, 2));
  const int seconds = std::stoi(field.substr(4, 2));
  const int msecs = StrToIntDef(std::string_view(field).substr(7, 3), 0);
  TTime time = 0;
  if (!TryEncodeTime(hours, minutes, seconds, msecs, time)) return std::nullopt;
  return time;
}

TTime GpsTimeOfDay(TTime ggaTime) {
  const long long msecs = (Msecs(ggaTime) + kGpsDelayMsecs) % kMsecsPerDay;
  return static_cast<double>(msecs) / static_cast<double>(kMsecsPerDay);
}

}  // namespace talvik
