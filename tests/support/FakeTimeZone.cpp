#include "support/FakeTimeZone.h"

#include "timezone/ZoneOffset.h"

namespace talvik::test {

int FakeTimeZone::CurrentOffsetMinutes() const { return -BiasInForce(Info).value_or(0); }

TDateTime FakeTimeZone::UtcToLocal(TDateTime utc) const {
  const int minutes = OffsetMinutesAt ? OffsetMinutesAt(utc) : CurrentOffsetMinutes();
  return utc + minutes / kMinutesPerDay;
}

TDateTime FakeTimeZone::LocalToUtc(TDateTime local) const {
  if (!OffsetMinutesAt) return local - CurrentOffsetMinutes() / kMinutesPerDay;
  // Offset in force just before: try the offset at local taken as UTC, then
  // settle on the one that maps back.
  const int first = OffsetMinutesAt(local);
  const TDateTime utc = local - first / kMinutesPerDay;
  const int second = OffsetMinutesAt(utc);
  return local - second / kMinutesPerDay;
}

TZoneInfo CentralEurope(TZoneState state) {
  TZoneInfo z;
  z.Bias = -60;
  z.StandardBias = 0;
  z.DaylightBias = -60;
  z.HasStandardStart = true;
  z.HasDaylightStart = true;
  z.State = state;
  return z;
}

}  // namespace talvik::test
