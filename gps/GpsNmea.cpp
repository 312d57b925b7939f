#include "gps/GpsNmea.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "common/Errors.h"
#include "gps/BaudSearch.h"
#include "gps/GpsThread.h"
#include "gps/NmeaDecoders.h"
#include "gps/NmeaRatings.h"
#include "gps/PortUnavailable.h"
#include "serial/SerialPort.h"

namespace talvik {

const std::vector<std::string> GpsBaudRates = {"300",  "600",   "1200",  "2400",  "4800",
                                               "9600", "19200", "38400", "57600", "115200"};

TGpsNmea* GpsNmea = nullptr;

void CreateGpsNmea() {
  if (GpsNmea == nullptr) GpsNmea = new TGpsNmea();
}

void ReleaseGpsNmea() {
  delete GpsNmea;
  GpsNmea = nullptr;
}

TGpsNmea::TGpsNmea() = default;

TGpsNmea::~TGpsNmea() {
  Close();
  // The reader must be gone before the port it reads is released with the
  // other fields, even if Actif was cleared from outside.
  fGpsThreadHandle.reset();
}

void TGpsNmea::RaiseSentenceEvent(const TNmeaFrame& frame) {
  // The same sentence under a second talker is raised once.
  if (fDoubles.IsDouble(frame)) return;
  // Kept for the handlers while the event runs. A handler may run the event
  // loop, and another sentence's event then runs inside it: each puts back
  // what it found.
  struct TRestore {
    const TNmeaFrame*& raised;
    const TNmeaFrame* outer;
    ~TRestore() { raised = outer; }
  } restore{fRaised, std::exchange(fRaised, &frame)};
  try {
    switch (frame.Kind) {
      case TNmeaSentence::GPGGA:
        DoGPGGA(frame.Data);
        break;
      case TNmeaSentence::GPGSA:
        DoGPGSA(frame.Data);
        break;
      case TNmeaSentence::GPGSV:
        DoGPGSV(frame.Data);
        break;
      case TNmeaSentence::GPRMC:
        DoGPRMC(frame.Data);
        break;
      case TNmeaSentence::None:
        break;
    }
  } catch (...) {
    // Errors of the sentence handlers never reach the reader or the loop.
  }
}

void TGpsNmea::SetPlatform(TGpsPlatform platform) { fPlatform = std::move(platform); }

namespace {

// Write time-out: 2 ms a byte plus 100 ms.
constexpr int kWriteMsPerByte = 2;
constexpr int kWriteMsConstant = 100;

std::string UnavailableText(std::uint16_t port) {
  return " Le port COM" + std::to_string(port) + " pour le GPS est indisponible ";
}

}  // namespace

bool TGpsNmea::Open() {
  if (fGpsState != TGpsLinkState::Closed) return false;
  fGpsState = TGpsLinkState::Opening;
  if (!OpenPort()) {
    fGpsState = TGpsLinkState::Closed;
    return false;
  }
  fGpsState = TGpsLinkState::Open;
  fNemaStrl = std::make_unique<std::vector<std::string>>();
  fDoubles.Forget();
  fOpening = std::make_shared<TGpsOpening>(
      TGpsOpening{[this](const TNmeaFrame& frame) { RaiseSentenceEvent(frame); },
                  [this](const TGpsReceiverStatus& status) { SetReceiver(status); }});
  StartReader(TBaudSearch(fGpsBaud, fSwitchable));
  return true;
}

void TGpsNmea::StartReader(const TBaudSearch& search) {
  fGpsThreadHandle =
      std::make_unique<TGpsThread>(*fGpsHandle, fOpening, fPlatform.Dispatcher, search);
  try {
    fGpsThreadHandle->Start();
  } catch (...) {
    // No reader (the system refused a thread): undo the opening as Close
    // does.
    fGpsState = TGpsLinkState::Closing;
    StopPort();
    throw;
  }
}

bool TGpsNmea::Reopen() {
  if (fGpsState != TGpsLinkState::Open || fReceiver.State != TGpsReceiverState::Gone) return false;
  std::string whyNot;
  std::string kernelName;
  std::unique_ptr<ISerialPort> port = OpenDevice(whyNot, kernelName);
  // The receiver most likely comes back at the speed it had.
  const TBaudSearch search(fReceiver.Bauds, !IgnoresLineSpeed(kernelName));
  if (!port || !port->Configure(search.Current()) || !port->Purge()) {
    if (port) port->Close();
    return false;
  }
  // The old reader ends within its hang-up pace, and has posted nothing
  // since the line hung up: what it handed over before has all been served.
  if (fGpsThreadHandle) {
    fGpsThreadHandle->Terminate();
    fGpsThreadHandle->WaitFor();
  }
  fGpsThreadHandle.reset();
  fGpsHandle->Close();
  fGpsHandle = std::move(port);
  fSwitchable = search.Switchable();
  StartReader(search);
  SetReceiver({TGpsReceiverState::Searching, search.Current(), search.Switchable()});
  return true;
}

void TGpsNmea::SetReceiver(const TGpsReceiverStatus& status) {
  if (status == fReceiver) return;
  fReceiver = status;
  try {
    if (eReceiverChange) eReceiverChange(*this, ReceiverStateName(status.State));
  } catch (...) {
    // As for the sentence handlers: the handler's errors are discarded.
  }
}

bool TGpsNmea::Close() {
  // Closed, or an opening or a closing in progress: the command that runs
  // it ends it.
  if (fGpsState != TGpsLinkState::Open) return false;
  fGpsState = TGpsLinkState::Closing;
  if (fGpsThreadHandle) fGpsThreadHandle->Terminate();
  StopPort();
  return true;
}

void TGpsNmea::SetActif(bool value) {
  if (fGpsState == TGpsLinkState::Closed || fGpsState == TGpsLinkState::Open)
    fGpsState = value ? TGpsLinkState::Open : TGpsLinkState::Closed;
}

bool TGpsNmea::Send(const std::string& Data) {
  if (!Actif() || !fGpsHandle) return false;
  // The bytes of the text as they are, one per character.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(Data.data());
  const std::size_t size = Data.size();
  const std::size_t timeoutMs =
      kWriteMsConstant + kWriteMsPerByte * std::min<std::size_t>(size, 1'000'000);
  std::ptrdiff_t written = fGpsHandle->Write(bytes, size, static_cast<int>(timeoutMs));
  return written >= 0 && static_cast<std::size_t>(written) >= size;
}

std::int32_t TGpsNmea::InpBuffer() {
  if (!Actif() || !fGpsHandle) return -1;
  return fGpsHandle->InQueue();
}

std::int32_t TGpsNmea::OutBuffer() {
  if (!Actif() || !fGpsHandle) return -1;
  return fGpsHandle->OutQueue();
}

TGPGGA TGpsNmea::DecodeGPGGA(const std::string& Data) const {
  return Actif() ? DecodeGga(Data) : TGPGGA{};
}

TGPGSA TGpsNmea::DecodeGPGSA(const std::string& Data) const {
  return Actif() ? DecodeGsa(Data) : TGPGSA{};
}

TGPGSV TGpsNmea::DecodeGPGSV(const std::string& Data) const {
  return Actif() ? DecodeGsv(Data) : TGPGSV{};
}

TGPRMC TGpsNmea::DecodeGPRMC(const std::string& Data) const {
  return Actif() ? DecodeRmc(Data) : TGPRMC{};
}

std::string TGpsNmea::Qualite(double Dilution) const { return talvik::Qualite(Dilution); }

std::string TGpsNmea::Precision(double HorizontalDilutionOfPrecision) const {
  return talvik::Precision(HorizontalDilutionOfPrecision);
}

std::uint32_t TGpsNmea::SnrColor(std::uint8_t Snr) const { return talvik::SnrColor(Snr); }

std::unique_ptr<ISerialPort> TGpsNmea::OpenDevice(std::string& whyNot,
                                                  std::string& kernelName) const {
  const std::optional<TSerialDevice> device = FindDevice();
  const std::string path = device ? device->DevicePath : std::string();
  kernelName = device ? device->KernelName : std::string();
  TSerialOpening opening = device ? TryOpenSerialPort(path) : TSerialOpening{};
  if (!opening.Port) whyNot = UnavailableDetail(ExplainUnavailable(opening, path));
  return std::move(opening.Port);
}

std::optional<TSerialDevice> TGpsNmea::FindDevice() const {
  try {
    return fPlatform.Devices.Find(fGpsPort);
  } catch (const Exception&) {
    // A device table that cannot be read knows no port.
  }
  return std::nullopt;
}

bool TGpsNmea::DevicePresent() const {
  const std::optional<TSerialDevice> device = FindDevice();
  return device && ::access(device->DevicePath.c_str(), F_OK) == 0;
}

// Runs while the link is opening: a command its warning or its pump lets
// through finds it so and is refused.
bool TGpsNmea::OpenPort() {
  if (fGpsPort == 0) return false;
  std::string kernelName;
  for (;;) {
    std::string whyNot;
    fGpsHandle = OpenDevice(whyNot, kernelName);
    if (fGpsHandle) break;
    TDialogAnswer answer =
        fPlatform.Dialogs != nullptr
            ? fPlatform.Dialogs->WarningRetryCancel(UnavailableText(fGpsPort), whyNot)
            : TDialogAnswer::Cancel;
    if (answer != TDialogAnswer::Retry) return false;
  }
  // The driver's queue sizes have no Linux counterpart; there is nothing to
  // set between the line settings and the purge.
  if (!fGpsHandle->Configure(fGpsBaud) || !fGpsHandle->Purge()) {
    fGpsHandle->Close();
    fGpsHandle.reset();
    return false;
  }
  // Each opening starts its search afresh at `Bauds`; only its reader's
  // reports change the receiver's status from here on.
  fSwitchable = !IgnoresLineSpeed(kernelName);
  fReceiver = {TGpsReceiverState::Searching, fGpsBaud, fSwitchable};
  if (fPlatform.Pump != nullptr) fPlatform.Pump->ProcessPendingEvents();
  try {
    DoGpsStart("Started");
  } catch (...) {
    // The start handler's errors never reach the caller of Open.
  }
  return true;
}

bool TGpsNmea::StopPort() {
  if (fGpsThreadHandle) fGpsThreadHandle->Terminate();
  const bool hadPort = fGpsHandle != nullptr;
  bool closed = false;
  if (hadPort) {
    // Fails on a port that has gone away; the reader ends all the same.
    fGpsHandle->Purge();
    // The reader never waits for this thread (its hand-overs are posted), so
    // joining it cannot deadlock; its last read ends within the read
    // time-out.
    std::this_thread::sleep_for(fStopWait);
    if (fGpsThreadHandle) fGpsThreadHandle->WaitFor();
    // Sentences the reader posted before it ended still find the link open.
    // A command these events run finds it closing and is refused: the port
    // closed below is still this opening's.
    if (fPlatform.Pump != nullptr) fPlatform.Pump->ProcessPendingEvents();
    closed = fGpsHandle->Close();
    fGpsHandle.reset();
  }
  // Hand-overs that run from now on find the opening gone. Everything the
  // opening held goes before the stop event: a handler that opens the link
  // again starts from a closed link.
  fOpening.reset();
  fGpsThreadHandle.reset();
  fNemaStrl.reset();
  fGpsState = TGpsLinkState::Closed;
  if (!hadPort) return false;
  try {
    DoGpsStop("Stopped");
  } catch (...) {
    // The stop handler's errors never reach the caller of Close.
  }
  return closed;
}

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
