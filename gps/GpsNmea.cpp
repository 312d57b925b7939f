#include "gps/GpsNmea.h"

#include "gps/GpsThread.h"
#include "serial/SerialPort.h"

namespace talvik {

const std::vector<std::string> GpsBaudRates = {"300",   "600",   "1200",  "2400",  "4800",
                                               "9600",  "19200", "38400", "57600", "115200"};

TGpsNmea* GpsNmea = nullptr;

void CreateGpsNmea() {
  if (GpsNmea == nullptr) GpsNmea = new TGpsNmea();
}

void ReleaseGpsNmea() {
  delete GpsNmea;
  GpsNmea = nullptr;
}

TGpsNmea::TGpsNmea() = default;

TGpsNmea::~TGpsNmea() { Close(); }

void TGpsNmea::SetPlatform(TGpsPlatform platform) { fPlatform = std::move(platform); }

// PLACEHOLDERS until the link and its reader exist.
bool TGpsNmea::Open() { return false; }
bool TGpsNmea::Close() { return false; }
bool TGpsNmea::Send(const std::string&) { return false; }
std::int32_t TGpsNmea::InpBuffer() { return -1; }
std::int32_t TGpsNmea::OutBuffer() { return -1; }
bool TGpsNmea::OpenPort() { return false; }
bool TGpsNmea::StopPort() { return false; }

void TGpsNmea::DoGpsStart(const std::string& Data) {
  if (eGpsStart) eGpsStart(*this, Data);
}
void TGpsNmea::DoGpsStop(const std::string& Data) {
  if (eGpsStop) eGpsStop(*this, Data);
}
void TGpsNmea::DoGPGGA(const std::string& Data) {
  if (eGpsGPGGA) eGpsGPGGA(*this, Data);
}
void TGpsNmea::DoGPGSA(const std::string& Data) {
  if (eGpsGPGSA) eGpsGPGSA(*this, Data);
}
void TGpsNmea::DoGPGSV(const std::string& Data) {
  if (eGpsGPGSV) eGpsGPGSV(*this, Data);
}
void TGpsNmea::DoGPRMC(const std::string& Data) {
  if (eGpsGPRMC) eGpsGPRMC(*this, Data);
}

}  // namespace talvik
