// libFuzzer target: one input is one sentence text, as the reader hands it
// to the decoders. Every decoder must return or raise the conversion error;
// anything else (another exception, a sanitizer report, an abort on a
// broken property) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaFields.h"
#include "gps/NmeaRatings.h"

namespace {

template <typename Decode>
void Guarded(Decode decode) {
  try {
    decode();
  } catch (const talvik::EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> fields;
  talvik::SplitNmeaFields(text, fields);

  // Stopped at a limit, the splitting keeps the same first fields.
  const std::size_t limit = size > 0 ? data[0] % 16 : 0;
  std::vector<std::string> first;
  talvik::SplitNmeaFields(text, first, limit);
  const auto kept = static_cast<std::ptrdiff_t>(std::min(limit, fields.size()));
  if (first != std::vector<std::string>(fields.begin(), fields.begin() + kept)) std::abort();

  Guarded([&] {
    const auto gga = talvik::DecodeGga(text);
    if (gga.Decoding) {
      talvik::Qualite(gga.HorizontalDilutionOfPrecision);
      talvik::Precision(gga.HorizontalDilutionOfPrecision);
    }
  });
  Guarded([&] { talvik::DecodeGsa(text); });
  Guarded([&] { talvik::DecodeGsv(text); });
  Guarded([&] { talvik::DecodeRmc(text); });
  talvik::ParseNmeaTime(talvik::RmcTimeField(text));

  // The input as a time field: one reading, nothing exactly where the
  // decoders' form raises, the same time elsewhere.
  const std::optional<talvik::TTime> time = talvik::ParseNmeaTime(text);
  try {
    const talvik::TTime read = talvik::NmeaTimeToTime(text);
    if (!time || *time != read) std::abort();
  } catch (const talvik::EConvertError&) {
    if (time) std::abort();
  }

  // Any bit pattern as a dilution, NaN and infinities included.
  if (size >= sizeof(double)) {
    double dilution;
    std::memcpy(&dilution, data, sizeof dilution);
    talvik::Qualite(dilution);
    talvik::Precision(dilution);
    talvik::SnrColor(data[0]);
  }
  return 0;
}
