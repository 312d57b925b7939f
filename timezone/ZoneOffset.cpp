#include "timezone/ZoneOffset.h"

namespace talvik {

std::optional<int> BiasInForce(const TZoneInfo& zone) {
  switch (zone.State) {
    case TZoneState::NoDaylightRules:
      return zone.Bias;
    case TZoneState::Standard:
      return zone.Bias + (zone.HasStandardStart ? zone.StandardBias : 0);
    case TZoneState::Daylight:
      return zone.Bias + (zone.HasDaylightStart ? zone.DaylightBias : 0);
    case TZoneState::Unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace talvik
