#pragma once

#include <optional>
#include <string_view>

#include "timezone/TimeZone.h"

namespace talvik {

// The error raised when the system cannot tell the local zone's offset.
inline constexpr std::string_view kZoneUnknownText =
    "Echec lors de la tentative de récupération des informations de fuseau horaire.";

// Minutes to add to local time to get UTC with the rules in force now: the
// bias, plus the extra bias of standard or daylight-saving time, whichever is
// in force, when the zone defines when that part of the year starts. Nothing
// when the system cannot tell which part is in force.
//
// Clock setting and the SNTP exchange both take local time to UTC and back
// with this one offset, so a time read with it and set with it comes out
// unchanged.
std::optional<int> BiasInForce(const TZoneInfo& zone);

}  // namespace talvik
