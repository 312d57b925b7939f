#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "nts/NtsExtensionFields.h"
#include "nts/NtsFailure.h"
#include "nts/NtsKeClient.h"
#include "udp/UdpTransport.h"

namespace talvik {

// NTS-protected time requests to one server at a time: the key
// establishment when no cookie is left (or the server refused one), then
// each request with its unique identifier, a cookie and its authenticator.
// The keys and cookies are kept for the next request to the same host.
// Used by one thread at a time, but for Cancel.
class TNtsClient {
 public:
  TNtsClient(IUdpTransport& udp, TNtsKeOptions options = {});

  // The key-establishment port asked.
  std::uint16_t KePort = kNtsKePort;

  // Stamps a request's header just before it goes (its transmit time).
  using TStamp = std::function<void(std::array<std::uint8_t, kNtpHeaderSize>&)>;

  // One request: `header` (an NTP client header), stamped by `stamp` when
  // given once the keys are there, so that the key establishment's time is
  // not counted in the trip, sent to `host`, whose key-establishment server
  // names the NTP server and port. On success the authenticated reply's
  // header is in `reply`. A reply counts only when it authenticates, names
  // this request's identifier and echoes its transmit stamp; other
  // datagrams are passed over until `timeout`, and the last one's fault is
  // the failure. Raises ESocketError on a resolution or socket error, or
  // once cancelled.
  TNtsFailure Exchange(const std::string& host,
                       std::span<const std::uint8_t, kNtpHeaderSize> header, const TStamp& stamp,
                       std::array<std::uint8_t, kNtpHeaderSize>& reply,
                       std::chrono::milliseconds timeout);

  // From any thread: the key establishment or the wait in progress ends.
  void Cancel();

  TNtsKeOptions& Options() { return ke_.Options(); }
  // Cookies left for the next request (tests and benchmarks).
  std::size_t CookiesLeft() const { return session_ ? session_->Cookies.size() : 0; }
  // The address last asked: the key-establishment server's, then the NTP
  // server's; 0 before any.
  TUdpPeer LastPeer() const { return lastPeer_; }
  // Forgets keys and cookies: the next request starts with a key establishment.
  void Forget() { session_.reset(); }

 private:
  // Keys and cookies for `host`, from a new key establishment when needed.
  TNtsFailure EnsureSession(const std::string& host);
  // One request and the wait for its reply, with the session's cookie.
  TNtsFailure Ask(const std::string& host, std::span<const std::uint8_t, kNtpHeaderSize> header,
                  const TStamp& stamp, std::array<std::uint8_t, kNtpHeaderSize>& reply,
                  std::chrono::milliseconds timeout);

  IUdpTransport& udp_;
  TNtsKeClient ke_;
  std::string sessionHost_;
  std::optional<TNtsSession> session_;
  TUdpPeer lastPeer_{};
};

}  // namespace talvik
