#pragma once

#include "common/DateTime.h"
#include "sntp/NtpPacket.h"

namespace talvik {

class ITimeZone;

// 2^32 + 1: the scale of the fraction and the era's length in these
// conversions (one more than 2^32).
inline constexpr double NtpScale = 4294967297.0;

// The local zone's offset from UTC in force now (local minus UTC), as a
// fraction of a day in whole minutes. Raises EPlatformError when the zone
// cannot tell its state.
TDateTime CurrentUtcOffset(const ITimeZone& zone);
// What to add to local time to get UTC, in days.
inline TDateTime UtcBiasInDays(const ITimeZone& zone) { return -CurrentUtcOffset(zone); }

// The local time `t` as an NTP stamp; `utcBiasInDays` as UtcBiasInDays gives.
TNtpStamp DateTimeToNtpStamp(TDateTime t, TDateTime utcBiasInDays);
// An NTP stamp (era beginning 1900) as local time, to the whole millisecond.
TDateTime NtpStampToDateTime(TNtpStamp stamp, TDateTime utcBiasInDays);

}  // namespace talvik
