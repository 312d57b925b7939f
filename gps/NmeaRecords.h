#pragma once

#include <cstdint>
#include <string>

#include "common/DateTime.h"

namespace talvik {

// Position fix.
struct TGPGGA {
  TTime UTCtimeOfPositionFix = 0;
  double Latitude = 0;  // degrees, negative south
  char LatitudeHemisphere = '\0';
  double Longitude = 0;  // degrees, negative west
  char LongitudeHemisphere = '\0';
  std::uint8_t PositionFixIndicator = 0;
  std::uint8_t NumberOfSatellitesInUse = 0;
  double HorizontalDilutionOfPrecision = 0;
  bool Decoding = false;
};

// Fix type: "--", "2D" or "3D".
struct TGPGSA {
  std::string FixType = "--";
  bool Decoding = false;
};

struct TGPGSV {
  std::uint8_t TotalNumberSatellitesInView = 0;
  bool Decoding = false;
};

struct TGPRMC {
  bool Status = false;  // true when the status field is exactly "A"
  TDate DateOfPositionFix = 0;
  bool Decoding = false;
};

}  // namespace talvik
