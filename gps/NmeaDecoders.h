#pragma once

#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "gps/NmeaRecords.h"

namespace talvik {

// The decoders of the four sentences the reader hands over. Each reads one
// cut sentence ("$", tag, comma-separated fields, no checksum; the tag is
// not checked) and needs nothing else: no link, no state.
//
// Fields are split by SplitNmeaFields after padding commas are appended (16,
// 20 for RMC), so a quoted field without its closing quote takes them in. A
// field that is not a number gives its default silently; an 8-bit field
// keeps the low 8 bits of its integer. A time (GGA) or date (RMC) field out
// of range raises EConvertError.

// Time (field 1), latitude (2, 3), longitude (4, 5), hemispheres (the first
// characters of 3 and 5), fix indicator (6), satellites in use (7), dilution
// (8). Not decoded when either hemisphere field is empty: the receiver has
// no fix.
TGPGGA DecodeGga(std::string_view sentence);

// Fix type from field 2: 2 gives "2D", 3 gives "3D", anything else "--".
TGPGSA DecodeGsa(std::string_view sentence);

// Satellites in view from field 3.
TGPGSV DecodeGsv(std::string_view sentence);

// Status (field 2 exactly "A") and date (field 9).
TGPRMC DecodeRmc(std::string_view sentence);

// The time-of-day field of an RMC sentence (field 1), which its record does
// not carry, as DecodeRmc splits the sentence; ParseNmeaTime reads it as GGA
// times are read.
std::string RmcTimeField(std::string_view sentence);

}  // namespace talvik
