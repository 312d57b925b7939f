#include "clock/MiseHeure.h"

#include <optional>

#include "clock/SystemClock.h"
#include "timezone/TimeZone.h"

namespace talvik {
namespace {

// Minutes to add to local time to get UTC with the rules in force now, or
// nothing when the zone cannot tell which rules are in force.
std::optional<int> BiasInForce(const TZoneInfo& zone) {
  switch (zone.State) {
    case TZoneState::NoDaylightRules:
      return zone.Bias;
    case TZoneState::Standard:
      return zone.Bias + zone.StandardBias;
    case TZoneState::Daylight:
      return zone.Bias + zone.DaylightBias;
    case TZoneState::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace

bool MiseHeure(ISystemClock& clock, const ITimeZone& zone, TDateTime DateHeure, bool GpsTime) {
  const TZoneInfo info = zone.Current();
  TDateTime utc = DateHeure;
  if (!GpsTime) {
    const std::optional<int> bias = BiasInForce(info);
    if (!bias) return false;
    utc += *bias / kMinutesPerDay;
  }
  return clock.SetUtc(DecodeDateTime(utc));
}

}  // namespace talvik
