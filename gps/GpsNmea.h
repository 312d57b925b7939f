#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gps/NmeaDoubles.h"
#include "gps/NmeaFraming.h"
#include "gps/NmeaRecords.h"
#include "gps/ReceiverWatch.h"
#include "serial/SerialDeviceTable.h"
#include "uibridge/UiBridge.h"

namespace talvik {

class TGpsNmea;
class TGpsThread;
class ISerialPort;
struct TGpsOpening;

// A callback bound to an object: the link that raised it and a text.
using TGpsPortEvent = std::function<void(TGpsNmea& Sender, const std::string& Data)>;

// What the link needs from the rest of the program. The program passes the
// real device table and its Qt side; tests pass fixtures and fakes. A link
// without dialogs answers Cancel, without a pump processes nothing.
struct TGpsPlatform {
  TSerialDeviceTable Devices;
  IDialogs* Dialogs = nullptr;
  IEventPump* Pump = nullptr;
  IUiDispatcher* Dispatcher = nullptr;
};

// The line speeds offered, as texts.
extern const std::vector<std::string> GpsBaudRates;

// What closing waits at least before the port goes: the reader's last read
// ends within one read time-out (about 100 ms) on its own, and five of them
// leave room for a machine that is busy elsewhere.
inline constexpr std::chrono::milliseconds kGpsStopWait{500};

// Where a link stands. Opening and closing let the user interface process
// its events, and the warning of a port that cannot be opened runs a loop
// of its own: a command that arrives there (a second press, a choice of
// mode) finds the link opening or closing, and the link refuses it, so that
// no opening or closing ever runs inside another.
enum class TGpsLinkState { Closed, Opening, Open, Closing };

// The connection to an NMEA 0183 receiver on a serial port: opens and
// configures the port, owns the reader thread of the current opening, raises
// one event per sentence kind, decodes sentences and lists the ports.
//
// All operations run on the user-interface thread; the reader thread only
// reads the port and posts sentences to that thread.
class TGpsNmea {
 public:
  TGpsNmea();
  // Closes the link first when it is open.
  virtual ~TGpsNmea();
  TGpsNmea(const TGpsNmea&) = delete;
  TGpsNmea& operator=(const TGpsNmea&) = delete;

  void SetPlatform(TGpsPlatform platform);
  const TGpsPlatform& Platform() const { return fPlatform; }

  // Link. Open and Close refuse (false, nothing changed) while an opening
  // or a closing is in progress.
  bool Open();
  bool Close();
  // Opens the device of an open link again, by the same kernel device name,
  // once its line has hung up (the receiver unplugged) and the device is
  // back: a new reader searches from the speed of the one before. False,
  // nothing changed, when the link is not open with its receiver gone, or
  // the device cannot be opened yet. Shows no dialog and lets no events
  // through.
  bool Reopen();
  bool Send(const std::string& Data);
  std::int32_t InpBuffer();
  std::int32_t OutBuffer();

  // Decoders and rating helpers: the free functions of NmeaDecoders.h and
  // NmeaRatings.h. A closed link decodes nothing: the record comes back with
  // Decoding false, and no field is read, so none raises.
  TGPGGA DecodeGPGGA(const std::string& Data) const;
  TGPGSA DecodeGPGSA(const std::string& Data) const;
  TGPGSV DecodeGPGSV(const std::string& Data) const;
  TGPRMC DecodeGPRMC(const std::string& Data) const;
  std::string Qualite(double Dilution) const;
  std::string Precision(double HorizontalDilutionOfPrecision) const;
  std::uint32_t SnrColor(std::uint8_t Snr) const;

  // Port listing. The caller owns the returned list.
  std::unique_ptr<std::vector<std::string>> ListerComPort(bool Tester_Libre, std::string& Info);
  bool ComPortAccesible(std::uint16_t ComNr);
  // Whether the device of port `Port` is there now: the device table lists
  // it and its node exists.
  bool DevicePresent() const;

  // Properties.
  std::uint16_t Port() const { return fGpsPort; }
  void SetPort(std::uint16_t value) { fGpsPort = value; }
  // Wider than 16 bits so that 115200 fits.
  std::uint32_t Bauds() const { return fGpsBaud; }
  void SetBauds(std::uint32_t value) { fGpsBaud = value; }
  // Open, and still while closing until the port goes: the sentences the
  // reader handed over before it ended are served then. Not yet while the
  // start event runs.
  bool Actif() const {
    return fGpsState == TGpsLinkState::Open || fGpsState == TGpsLinkState::Closing;
  }
  // Between the two settled states only: an opening or a closing in
  // progress decides the state itself.
  void SetActif(bool value);
  TGpsLinkState State() const { return fGpsState; }
  // The receiver of the current or last opening, as its reader reported it
  // last; searching at `Bauds` from the opening on.
  const TGpsReceiverStatus& Receiver() const { return fReceiver; }
  // The program keeps the default; tests shorten it so that many closings
  // run quickly.
  std::chrono::milliseconds StopWait() const { return fStopWait; }
  void SetStopWait(std::chrono::milliseconds value) { fStopWait = value; }

  // The sentence whose event is being raised, with the instant its first
  // byte came from the port; an empty frame outside a sentence event.
  const TNmeaFrame& RaisedSentence() const { return fRaised != nullptr ? *fRaised : fNoSentence; }
  // How long ago that first byte came, by the clock that stamped it.
  std::chrono::steady_clock::duration RaisedSentenceAge() const {
    return std::chrono::steady_clock::now() - RaisedSentence().ArrivedSteady;
  }

  const TGpsPortEvent& OnGpsStart() const { return eGpsStart; }
  void SetOnGpsStart(TGpsPortEvent e) { eGpsStart = std::move(e); }
  const TGpsPortEvent& OnGpsStop() const { return eGpsStop; }
  void SetOnGpsStop(TGpsPortEvent e) { eGpsStop = std::move(e); }
  const TGpsPortEvent& OnGPGGA() const { return eGpsGPGGA; }
  void SetOnGPGGA(TGpsPortEvent e) { eGpsGPGGA = std::move(e); }
  const TGpsPortEvent& OnGPGSA() const { return eGpsGPGSA; }
  void SetOnGPGSA(TGpsPortEvent e) { eGpsGPGSA = std::move(e); }
  const TGpsPortEvent& OnGPGSV() const { return eGpsGPGSV; }
  void SetOnGPGSV(TGpsPortEvent e) { eGpsGPGSV = std::move(e); }
  const TGpsPortEvent& OnGPRMC() const { return eGpsGPRMC; }
  void SetOnGPRMC(TGpsPortEvent e) { eGpsGPRMC = std::move(e); }
  // Raised on the user-interface thread, in order with the sentences, each
  // time Receiver() changes; Data is ReceiverStateName of its state.
  const TGpsPortEvent& OnReceiverChange() const { return eReceiverChange; }
  void SetOnReceiverChange(TGpsPortEvent e) { eReceiverChange = std::move(e); }

 protected:
  // The event dispatchers: call the bound callback with (this link, Data)
  // when one is bound. The only overridable operations.
  virtual void DoGpsStart(const std::string& Data);
  virtual void DoGpsStop(const std::string& Data);
  virtual void DoGPGGA(const std::string& Data);
  virtual void DoGPGSA(const std::string& Data);
  virtual void DoGPGSV(const std::string& Data);
  virtual void DoGPRMC(const std::string& Data);

 private:
  bool OpenPort();
  // Ends the opening: the reader, then the port and all the opening held,
  // then the stop event on a closed link. The one place an opening ends,
  // whoever asks; the link is closing meanwhile.
  bool StopPort();
  // Raises the event of a sentence the reader handed over, unless it is a
  // double of one already raised; the handler's errors are discarded.
  void RaiseSentenceEvent(const TNmeaFrame& frame);
  // The device of port `Port` opened, or null when the table does not know
  // it or it cannot be opened now; `whyNot` then tells why, and what to do,
  // for the warning.
  // The device table's entry of port `Port`; none when the table does not
  // know it or cannot be read.
  std::optional<TSerialDevice> FindDevice() const;
  // `kernelName` receives the device's name.
  std::unique_ptr<ISerialPort> OpenDevice(std::string& whyNot, std::string& kernelName) const;
  // Starts the reader of the port held, searching from `search`'s first
  // speed; when the system refuses a thread, ends the opening and raises.
  void StartReader(const TBaudSearch& search);
  // Where the reader's reports (and a reopening) change the receiver's
  // status; raises OnReceiverChange. An opening only sets its start.
  void SetReceiver(const TGpsReceiverStatus& status);

  std::unique_ptr<TGpsThread> fGpsThreadHandle;
  TGpsPortEvent eGpsStart;
  TGpsPortEvent eGpsStop;
  TGpsPortEvent eGpsGPGGA;
  TGpsPortEvent eGpsGPGSA;
  TGpsPortEvent eGpsGPGSV;
  TGpsPortEvent eGpsGPRMC;
  TGpsPortEvent eReceiverChange;
  std::unique_ptr<ISerialPort> fGpsHandle;  // null when closed
  std::uint16_t fGpsPort = 0;
  std::uint32_t fGpsBaud = 0;
  // One value, set only by Open, Close and StopPort on the user-interface
  // thread: the events they let through never find a half-made state.
  TGpsLinkState fGpsState = TGpsLinkState::Closed;
  // The work list of the link's state: exists while the link is open. The
  // decoders keep their fields in a list of their own (they need no link),
  // so nothing reads it.
  std::unique_ptr<std::vector<std::string>> fNemaStrl;
  TGpsPlatform fPlatform;
  std::chrono::milliseconds fStopWait = kGpsStopWait;
  // What the reader's hand-overs reach this link through; exists while open.
  std::shared_ptr<TGpsOpening> fOpening;
  // The sentences raised in this opening, to tell a double.
  TNmeaDoubles fDoubles;
  const TNmeaFrame* fRaised = nullptr;
  const TNmeaFrame fNoSentence{};
  TGpsReceiverStatus fReceiver;
  // Whether the line speed of the opened device means anything.
  bool fSwitchable = true;
};

// The program's single link, created at start before the window and
// released at the end while the window still exists.
extern TGpsNmea* GpsNmea;
void CreateGpsNmea();
void ReleaseGpsNmea();

}  // namespace talvik
