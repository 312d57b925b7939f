#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace talvik {

// How long an exchange waits for its reply unless the caller says otherwise:
// long enough for a distant server, short enough not to freeze the window.
inline constexpr std::chrono::milliseconds kReceiveTimeout{3000};

// How long a name lookup may take. The resolver's own patience is 5 s per
// name server and attempt, twice by default: a name server that never
// answers would keep the command waiting 10 s. A name server that answers at
// all does so within a fraction of this.
inline constexpr std::chrono::milliseconds kLookupTimeout{2000};

// An IPv4 address and port, in network byte order as the socket calls take it.
struct TUdpPeer {
  in_addr_t Address = 0;
  in_port_t Port = 0;

  friend bool operator==(const TUdpPeer&, const TUdpPeer&) = default;
};

// `peer`'s address, dotted ("193.50.27.1"), for the user's eyes; empty for
// none (0).
std::string AddressText(const TUdpPeer& peer);

// One client datagram socket, used by one thread at a time, but for Cancel.
// Every failure raises ESocketError.
class IUdpTransport {
 public:
  virtual ~IUdpTransport() = default;

  // `host` (a name or a dotted address) resolved to IPv4, with `port`.
  virtual TUdpPeer Resolve(const std::string& host, std::uint16_t port) = 0;

  // Throws away every datagram already waiting, so that a late answer to an
  // earlier request is not read as the answer to the next one.
  virtual void DiscardPending() = 0;

  virtual void Send(const TUdpPeer& to, std::span<const std::uint8_t> datagram) = 0;

  // Waits at most `timeout` overall for one datagram from `from` and reads it
  // into `buffer`; datagrams from anyone else are discarded meanwhile. The
  // datagram's length, or nothing when none came in time. A datagram longer
  // than `buffer` raises ESocketError ("Message trop long.").
  virtual std::optional<std::size_t> Receive(const TUdpPeer& from, std::span<std::uint8_t> buffer,
                                             std::chrono::milliseconds timeout) = 0;

  // From any thread, for the end of its user: the lookup or the wait for a
  // datagram in progress ends at once, and so does every later call, each
  // raising ESocketError ECANCELED ("Opération annulée.").
  virtual void Cancel() = 0;
};

}  // namespace talvik
