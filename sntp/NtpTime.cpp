#include "sntp/NtpTime.h"

#include <cmath>
#include <cstdlib>

#include "common/Errors.h"
#include "timezone/TimeZone.h"
#include "timezone/ZoneOffset.h"

namespace talvik {
namespace {

// Day 2 of TDateTime is 1900-01-01, the NTP epoch.
constexpr double kNtpEpochDay = 2.0;

std::uint32_t Low32(double wholeValue) {
  return static_cast<std::uint32_t>(
      static_cast<std::uint64_t>(static_cast<std::int64_t>(wholeValue)));
}

}  // namespace

TDateTime CurrentUtcOffset(const ITimeZone& zone) {
  const std::optional<int> bias = BiasInForce(zone.Current());
  if (!bias) throw EPlatformError(std::string(kZoneUnknownText));
  const int offset = -*bias;
  const int minutes = std::abs(offset);
  const TDateTime magnitude = EncodeTime(minutes / 60, minutes % 60, 0, 0);
  return offset < 0 ? -magnitude : magnitude;
}

TNtpStamp DateTimeToNtpStamp(TDateTime t, TDateTime utcBiasInDays) {
  const double v = (t + utcBiasInDays - kNtpEpochDay) * kSecondsPerDay;
  double seconds = std::trunc(v);
  if (v > NtpScale) seconds -= NtpScale;
  const double fraction = std::trunc((v - std::trunc(v)) * NtpScale);
  return {Low32(seconds), Low32(fraction)};
}

TDateTime NtpStampToDateTime(TNtpStamp stamp, TDateTime utcBiasInDays) {
  const double ms = std::trunc(stamp.Fraction / NtpScale * 1000.0);
  return (stamp.Seconds + ms / 1000.0) / kSecondsPerDay - utcBiasInDays + kNtpEpochDay;
}

}  // namespace talvik
