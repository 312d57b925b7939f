#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "nts/NtsAead.h"

namespace talvik {

// The NTS extension fields of an NTPv4 packet: the request that carries a
// unique identifier, a cookie, placeholders for new ones and its
// authenticator, and the reading of the server's reply. Pure, but for the
// AEAD.

inline constexpr std::size_t kNtpHeaderSize = 48;
inline constexpr std::size_t kNtsUniqueIdSize = 32;
inline constexpr std::size_t kNtsNonceSize = 16;
using TNtsUniqueId = std::array<std::uint8_t, kNtsUniqueIdSize>;
using TNtsNonce = std::array<std::uint8_t, kNtsNonceSize>;

// `header` followed by the unique identifier, `cookie`, `placeholders`
// placeholders of its size and the authenticator sealed under `c2s` with
// `nonce` over all that precedes it.
std::vector<std::uint8_t> NtsRequestPacket(std::span<const std::uint8_t, kNtpHeaderSize> header,
                                           const TNtsUniqueId& id,
                                           std::span<const std::uint8_t> cookie,
                                           std::size_t placeholders, const TNtsKey& c2s,
                                           const TNtsNonce& nonce);

enum class TNtsReplyVerdict {
  Authentic,     // it authenticates under the key and answers the identifier
  NotAuthentic,  // no authenticator, or one that does not authenticate
  OtherRequest,  // it names another unique identifier, or none
  Nak,           // a kiss-o'-death "NTSN" for this request: the cookie was refused
  Malformed,     // not a packet with well-formed extension fields
};

struct TNtsReply {
  TNtsReplyVerdict Verdict = TNtsReplyVerdict::Malformed;
  // With Authentic: the new cookies the server sealed in the reply.
  std::vector<std::vector<std::uint8_t>> Cookies;
};

// Reads `datagram` (header and extension fields) as the reply to the request
// `id`, authenticated with `s2c`. Fields after the authenticator are not
// covered by it and are ignored.
TNtsReply ParseNtsReply(std::span<const std::uint8_t> datagram, const TNtsUniqueId& id,
                        const TNtsKey& s2c);

}  // namespace talvik
