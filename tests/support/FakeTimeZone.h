#pragma once

#include <functional>

#include "timezone/TimeZone.h"

namespace talvik::test {

// A time zone given by its description; by default its offset is the one
// the description puts in force, on every date. `OffsetMinutesAt` (local
// minus UTC, for a UTC time) gives date-dependent rules when set.
class FakeTimeZone : public ITimeZone {
 public:
  FakeTimeZone() = default;
  explicit FakeTimeZone(TZoneInfo info) : Info(info) {}

  TZoneInfo Info;
  std::function<int(TDateTime utc)> OffsetMinutesAt;

  TZoneInfo Current() const override { return Info; }
  TDateTime UtcToLocal(TDateTime utc) const override;
  TDateTime LocalToUtc(TDateTime local) const override;

  // Local minus UTC in force now according to Info.
  int CurrentOffsetMinutes() const;
};

// One hour east of UTC (bias -60), standard or daylight time in force.
TZoneInfo CentralEurope(TZoneState state);

}  // namespace talvik::test
