#pragma once

#include <string_view>

namespace talvik {

// Whether a received line carries a right NMEA checksum: the XOR of the
// character codes from the second character up to the first "*" found from
// the third position on, written as two hexadecimal digits (either case)
// right after that "*". Each byte counts with its code 0-255.
bool NmeaChecksumOk(std::string_view S);

}  // namespace talvik
