#pragma once

#include "timezone/TimeZone.h"

namespace talvik {

// The local zone from the tz database through libc: the TZ variable when set,
// else /etc/localtime.
class LibcTimeZone : public ITimeZone {
 public:
  TZoneInfo Current() const override;
  TDateTime UtcToLocal(TDateTime utc) const override;
  TDateTime LocalToUtc(TDateTime local) const override;
};

}  // namespace talvik
