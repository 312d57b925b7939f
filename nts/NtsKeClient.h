#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nts/KernelClockSync.h"
#include "nts/NtsAead.h"
#include "nts/NtsFailure.h"
#include "nts/NtsTrust.h"
#include "udp/CancelSignal.h"
#include "udp/UdpTransport.h"

namespace talvik {

// The key establishment's port unless a server is set up otherwise.
inline constexpr std::uint16_t kNtsKePort = 4460;
// The whole key establishment, connection to last record.
inline constexpr std::chrono::milliseconds kNtsKeTimeout{3000};

// What a key establishment agreed with a server: the two keys, the
// cookies, and where to ask the time.
struct TNtsSession {
  TNtsKey C2S{};
  TNtsKey S2C{};
  std::vector<std::vector<std::uint8_t>> Cookies;
  std::string NtpServer;  // empty: the key-establishment server itself
  std::uint16_t NtpPort = 123;
};

struct TNtsKeOptions {
  TNtsTrust Trust = TNtsTrust::System();
  // While the clock is not synchronised its date proves nothing, and a
  // certificate's validity dates are not held against it.
  std::function<bool()> ClockSynchronised = KernelClockSynchronised;
  std::chrono::milliseconds Timeout = kNtsKeTimeout;
};

struct TNtsKeOutcome {
  TNtsFailure Failure = TNtsFailure::None;
  TNtsSession Session;  // with None
};

// NTS key establishment (TLS 1.3, ALPN "ntske/1") with one server, used by
// one thread at a time, but for Cancel.
class TNtsKeClient {
 public:
  explicit TNtsKeClient(TNtsKeOptions options = {}) : options_(std::move(options)) {}

  // Agrees keys and cookies with the server at `server` (address and TCP
  // port), whose certificate must name `name`. Raises ESocketError on a
  // socket error or once cancelled (ECANCELED), EPlatformError when the
  // trust store cannot be read.
  TNtsKeOutcome Establish(const std::string& name, const TUdpPeer& server);

  // From any thread: the establishment in progress ends at once, and every
  // later one, each raising ESocketError ECANCELED.
  void Cancel() { cancel_.Cancel(); }

  TNtsKeOptions& Options() { return options_; }

 private:
  TNtsKeOptions options_;
  TCancelSignal cancel_;
};

}  // namespace talvik
