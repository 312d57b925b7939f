// libFuzzer target: one input is one sentence text, as the reader hands it
// to the decoders. Every decoder must return or raise the conversion error;
// anything else (another exception, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "gps/GpsNmea.h"
#include "gps/NmeaFields.h"

namespace {

talvik::TGpsNmea& Link() {
  static talvik::TGpsNmea* link = [] {
    auto* l = new talvik::TGpsNmea();
    l->SetActif(true);
    return l;
  }();
  return *link;
}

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
  auto& link = Link();

  std::vector<std::string> fields;
  talvik::SplitNmeaFields(text, fields);

  Guarded([&] {
    const auto gga = link.DecodeGPGGA(text);
    if (gga.Decoding) {
      link.Qualite(gga.HorizontalDilutionOfPrecision);
      link.Precision(gga.HorizontalDilutionOfPrecision);
    }
  });
  Guarded([&] { link.DecodeGPGSA(text); });
  Guarded([&] { link.DecodeGPGSV(text); });
  Guarded([&] { link.DecodeGPRMC(text); });

  // Any bit pattern as a dilution, NaN and infinities included.
  if (size >= sizeof(double)) {
    double dilution;
    std::memcpy(&dilution, data, sizeof dilution);
    link.Qualite(dilution);
    link.Precision(dilution);
    link.SnrColor(data[0]);
  }
  return 0;
}
