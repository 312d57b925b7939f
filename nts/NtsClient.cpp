#include "nts/NtsClient.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "nts/NtsAead.h"
#include "nts/NtsKeRecords.h"

namespace talvik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFlagsOffset = 0;
constexpr std::size_t kOriginateOffset = 24;
constexpr std::size_t kTransmitOffset = 40;
constexpr std::size_t kStampSize = 8;
// Extension fields are NTPv4's: the request says version 4.
constexpr std::uint8_t kVersionMask = 0x38;
constexpr std::uint8_t kVersion4 = 4 << 3;
// The largest reply read: a header, an identifier and eight sizeable
// cookies under their authenticator.
constexpr std::size_t kMaxReply = 4096;

bool EchoesTransmitStamp(std::span<const std::uint8_t> reply,
                         std::span<const std::uint8_t, kNtpHeaderSize> request) {
  return std::memcmp(reply.data() + kOriginateOffset, request.data() + kTransmitOffset,
                     kStampSize) == 0;
}

}  // namespace

TNtsClient::TNtsClient(IUdpTransport& udp, TNtsKeOptions options)
    : udp_(udp), ke_(std::move(options)) {}

void TNtsClient::Cancel() {
  ke_.Cancel();
  udp_.Cancel();
}

TNtsFailure TNtsClient::EnsureSession(const std::string& host) {
  if (session_ && sessionHost_ == host && !session_->Cookies.empty()) return TNtsFailure::None;
  session_.reset();
  lastPeer_ = {};
  const TUdpPeer keServer = udp_.Resolve(host, KePort);
  lastPeer_ = keServer;
  TNtsKeOutcome outcome = ke_.Establish(host, keServer);
  if (outcome.Failure != TNtsFailure::None) return outcome.Failure;
  session_ = std::move(outcome.Session);
  sessionHost_ = host;
  return TNtsFailure::None;
}

TNtsFailure TNtsClient::Exchange(const std::string& host,
                                 std::span<const std::uint8_t, kNtpHeaderSize> header,
                                 const TStamp& stamp,
                                 std::array<std::uint8_t, kNtpHeaderSize>& reply,
                                 std::chrono::milliseconds timeout) {
  TNtsFailure failure = EnsureSession(host);
  if (failure != TNtsFailure::None) return failure;
  failure = Ask(host, header, stamp, reply, timeout);
  if (failure != TNtsFailure::CookieRefused) return failure;
  // The server no longer knows its cookies (its keys changed): new ones,
  // once.
  session_.reset();
  failure = EnsureSession(host);
  if (failure != TNtsFailure::None) return failure;
  return Ask(host, header, stamp, reply, timeout);
}

TNtsFailure TNtsClient::Ask(const std::string& host,
                            std::span<const std::uint8_t, kNtpHeaderSize> header,
                            const TStamp& stamp, std::array<std::uint8_t, kNtpHeaderSize>& reply,
                            std::chrono::milliseconds timeout) {
  TNtsSession& session = *session_;
  std::array<std::uint8_t, kNtpHeaderSize> request;
  std::copy(header.begin(), header.end(), request.begin());
  request[kFlagsOffset] =
      static_cast<std::uint8_t>((request[kFlagsOffset] & ~kVersionMask) | kVersion4);
  if (stamp) stamp(request);

  // A cookie is used once; the placeholders ask for as many new ones as
  // keep eight in hand.
  const std::vector<std::uint8_t> cookie = std::move(session.Cookies.back());
  session.Cookies.pop_back();
  const std::size_t placeholders =
      kNtsMaxCookies - 1 - std::min(session.Cookies.size(), kNtsMaxCookies - 1);
  TNtsUniqueId id;
  TNtsNonce nonce;
  NtsRandom(id);
  NtsRandom(nonce);
  const std::vector<std::uint8_t> datagram =
      NtsRequestPacket(request, id, cookie, placeholders, session.C2S, nonce);

  const TUdpPeer server =
      udp_.Resolve(session.NtpServer.empty() ? host : session.NtpServer, session.NtpPort);
  lastPeer_ = server;
  udp_.DiscardPending();
  udp_.Send(server, datagram);

  // A forged datagram must not hide the server's own reply: each is passed
  // over, and only the last one's fault is told when no good reply came.
  TNtsFailure failure = TNtsFailure::NoTimeReply;
  std::vector<std::uint8_t> buffer(kMaxReply);
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const std::optional<std::size_t> length =
        udp_.Receive(server, buffer, std::max(left, std::chrono::milliseconds(0)));
    if (!length) return failure;
    const std::span<const std::uint8_t> got(buffer.data(), *length);
    const TNtsReply parsed = ParseNtsReply(got, id, session.S2C);
    switch (parsed.Verdict) {
      case TNtsReplyVerdict::Authentic:
        if (!EchoesTransmitStamp(got, request)) {
          failure = TNtsFailure::OtherRequest;
          continue;
        }
        for (const auto& fresh : parsed.Cookies)
          if (session.Cookies.size() < kNtsMaxCookies) session.Cookies.push_back(fresh);
        std::copy(got.begin(), got.begin() + kNtpHeaderSize, reply.begin());
        return TNtsFailure::None;
      case TNtsReplyVerdict::Nak:
        return TNtsFailure::CookieRefused;
      case TNtsReplyVerdict::OtherRequest:
        failure = TNtsFailure::OtherRequest;
        continue;
      case TNtsReplyVerdict::NotAuthentic:
      case TNtsReplyVerdict::Malformed:
        failure = TNtsFailure::NotAuthentic;
        continue;
    }
  }
}

}  // namespace talvik
