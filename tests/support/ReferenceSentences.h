#pragma once

#include <string>

namespace talvik::test {

// The usual example sentences of NMEA 0183, without their checksum and line
// end (NmeaSentence adds them): a fix at 12:35:19 UTC on 23 March 1994 at
// 48°07.038' N 11°31.000' E, eight satellites in use, dilution 0.9.
inline const std::string kReferenceGga =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
inline const std::string kReferenceGsa = "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";
inline const std::string kReferenceGsv =
    "$GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45";
inline const std::string kReferenceRmc =
    "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W";

}  // namespace talvik::test
