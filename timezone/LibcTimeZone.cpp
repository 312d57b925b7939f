#include "timezone/LibcTimeZone.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "common/Errors.h"
#include "timezone/ZoneOffset.h"

namespace talvik {
namespace {

constexpr long kSecondsPerDayL = 86400;

struct TOffset {
  long Seconds;  // local minus UTC
  bool Daylight;
};

// The zone's offset at `when`, or nothing when libc cannot tell.
std::optional<TOffset> OffsetAt(time_t when) {
  tm local{};
  if (localtime_r(&when, &local) == nullptr) return std::nullopt;
  return TOffset{local.tm_gmtoff, local.tm_isdst > 0};
}

TOffset OffsetAtOrFail(time_t when) {
  const std::optional<TOffset> o = OffsetAt(when);
  if (!o) {
    throw EPlatformError(std::string(kZoneUnknownText));
  }
  return *o;
}

// Whole seconds since 1970 of a TDateTime read as UTC.
time_t ToUnixSeconds(TDateTime t) {
  return static_cast<time_t>(std::floor((t - kUnixEpochDay) * kSecondsPerDay + 0.5));
}

}  // namespace

TZoneInfo LibcTimeZone::Current() const {
  tzset();
  TZoneInfo info;
  const time_t now = time(nullptr);
  tm local{};
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return info;
  const bool daylightNow = local.tm_isdst > 0;

  // Look through this year, a day at a time, for the other offset; the one
  // in force now counts for its own kind.
  long standard = local.tm_gmtoff;
  long daylight = local.tm_gmtoff;
  bool otherFound = false;
  const time_t yearStart = now - static_cast<time_t>(local.tm_yday) * kSecondsPerDayL;
  for (int day = 0; day < 366 && !otherFound; ++day) {
    const std::optional<TOffset> o = OffsetAt(yearStart + day * kSecondsPerDayL);
    if (!o || o->Daylight == daylightNow) continue;
    (o->Daylight ? daylight : standard) = o->Seconds;
    otherFound = true;
  }

  if (!otherFound) {
    info.Bias = static_cast<std::int32_t>(-local.tm_gmtoff / 60);
    info.State = TZoneState::NoDaylightRules;
    return info;
  }
  info.Bias = static_cast<std::int32_t>(-standard / 60);
  info.StandardBias = 0;
  info.DaylightBias = static_cast<std::int32_t>(-(daylight - standard) / 60);
  info.HasStandardStart = true;
  info.HasDaylightStart = true;
  info.State = daylightNow ? TZoneState::Daylight : TZoneState::Standard;
  return info;
}

TDateTime LibcTimeZone::UtcToLocal(TDateTime utc) const {
  tzset();
  return utc + OffsetAtOrFail(ToUnixSeconds(utc)).Seconds / kSecondsPerDay;
}

TDateTime LibcTimeZone::LocalToUtc(TDateTime local) const {
  tzset();
  // The offsets that can apply near this local time: those in force a day
  // before, at, and a day after it (no zone changes twice within a day).
  const time_t asUtc = ToUnixSeconds(local);
  std::vector<long> candidates;
  for (const time_t probe : {asUtc - kSecondsPerDayL, asUtc, asUtc + kSecondsPerDayL}) {
    candidates.push_back(OffsetAtOrFail(probe).Seconds);
  }
  std::sort(candidates.begin(), candidates.end(), std::greater<>());
  // An offset fits when it is in force at the instant it gives. The largest
  // fitting one is the earlier instant: in an overlap, the offset in force
  // before the change.
  for (const long offset : candidates) {
    if (OffsetAtOrFail(asUtc - offset).Seconds == offset) return local - offset / kSecondsPerDay;
  }
  // In a gap no offset fits: take the one in force just before the change.
  const long before = OffsetAtOrFail(asUtc - candidates.front()).Seconds;
  return local - before / kSecondsPerDay;
}

}  // namespace talvik
