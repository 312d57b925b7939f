#include "sntp/IdSNTP.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "clock/LocalClock.h"
#include "clock/SystemClock.h"
#include "sntp/NtpPacket.h"
#include "sntp/NtpTime.h"
#include "sntp/NtsServers.h"
#include "sntp/SettingUncertainty.h"
#include "timezone/TimeZone.h"

namespace talvik {
namespace {

// The server says its own clock is not synchronised.
bool ServerNotSynchronised(const TNtpPacket& reply) {
  return reply.LeapIndicator() == TNtpPacket::kLeapNotSynchronised;
}

// A reply without a transmit time carries no time at all.
bool TransmitStampMissing(const TNtpPacket& reply) {
  return reply.StampAt(TNtpPacket::kTransmitStampOffset) == TNtpStamp{};
}

// Stratum 0 (unspecified or kiss-o'-death) or above 15 is no usable server.
bool StratumOutOfRange(const TNtpPacket& reply) {
  return reply.Stratum() == 0 || reply.Stratum() > TNtpPacket::kHighestServerStratum;
}

// The server echoes the request's transmit stamp as the reply's originate
// stamp: any other value answers another request.
bool AnswersOtherRequest(const TNtpPacket& reply, const TNtpStamp& sent) {
  return !(reply.StampAt(TNtpPacket::kOriginateStampOffset) == sent);
}

// Mode 4 is a server's answer; a client's request (3) or a broadcast (5)
// sent back is no answer to a question.
bool NotFromServer(const TNtpPacket& reply) { return reply.Mode() != TNtpPacket::kServerMode; }

// A server that never stamped the request's arrival has no receive time to
// compute the offset with: the offset would be a century.
bool ReceiveStampMissing(const TNtpPacket& reply) {
  return reply.StampAt(TNtpPacket::kReceiveStampOffset) == TNtpStamp{};
}

// The stamps are cut to the millisecond: a delay that the cut alone can make
// negative is none.
constexpr TDateTime kStampCutDays = 2.0 / 86'400'000;

}  // namespace

TIdSNTP::TIdSNTP(std::unique_ptr<IUdpTransport> udp, ISystemClock& clock, const ITimeZone& zone)
    : udp_(std::move(udp)), nts_(*udp_), clock_(clock), zone_(zone) {}

TIdSNTP::~TIdSNTP() = default;

// The first of the reasons that applies. The stamps' order and the delay
// are read from the fields the exchange has just computed: a server that
// answered before it was asked, or held the request longer than the whole
// trip took, would drive the corrected time (originate + offset + delay)
// as far as it likes from its own transmit time.
TSntpReply TIdSNTP::Verdict(const TNtpPacket& reply) const {
  if (ServerNotSynchronised(reply)) return TSntpReply::NotSynchronised;
  if (TransmitStampMissing(reply)) return TSntpReply::NoTransmitTime;
  if (FCheckStratum && StratumOutOfRange(reply)) return TSntpReply::StratumOutOfRange;
  if (NotFromServer(reply)) return TSntpReply::NotServerMode;
  if (ReceiveStampMissing(reply)) return TSntpReply::NoReceiveTime;
  if (FTransmitTimestamp < FReceiveTimestamp) return TSntpReply::TransmitBeforeReceive;
  if (FRoundTripDelay < -kStampCutDays) return TSntpReply::NegativeDelay;
  return TSntpReply::Usable;
}

TSntpReply TIdSNTP::ReceiveReplyTo(const TUdpPeer& server, const TNtpStamp& sent,
                                   TNtpPacket& packet) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + ReceiveTimeout;
  TSntpReply none = TSntpReply::NoAnswer;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const std::optional<std::size_t> length =
        udp_->Receive(server, packet.Bytes, std::max(left, std::chrono::milliseconds(0)));
    if (!length) return none;
    if (*length < TNtpPacket::kSize) return TSntpReply::TooShort;
    // A reply to an earlier request that arrived only after its own wait
    // ended would carry that request's stamps: reading it as this exchange's
    // reply would set the clock wrong by its lateness.
    if (!AnswersOtherRequest(packet, sent)) return TSntpReply::Usable;
    none = TSntpReply::OtherRequest;
  }
}

TSntpReply TIdSNTP::ExchangePlain(TNtpPacket& packet) {
  // Resolved after the stamp was taken: the lookup's time counts in the delay.
  const TUdpPeer server = udp_->Resolve(Host, Port);
  FLastExchange.Server = server;
  // A late answer to an earlier, timed-out request may still be queued.
  udp_->DiscardPending();
  const TNtpStamp sent = packet.StampAt(TNtpPacket::kTransmitStampOffset);
  udp_->Send(server, packet.Bytes);
  return ReceiveReplyTo(server, sent, packet);
}

// No fall-back to the plain exchange: whoever can make the protected one
// fail could then answer the plain one.
TSntpReply TIdSNTP::ExchangeWithNts(TNtpPacket& packet, TDateTime utcBias) {
  FLastExchange.Nts = true;
  std::array<std::uint8_t, TNtpPacket::kSize> reply{};
  // Stamped again once the keys are agreed: the key establishment's time is
  // no part of the trip.
  const auto stamp = [&](std::array<std::uint8_t, TNtpPacket::kSize>& request) {
    TNtpPacket stamped;
    stamped.Bytes = request;
    stamped.SetStampAt(TNtpPacket::kTransmitStampOffset,
                       DateTimeToNtpStamp(clock_.NowUtc() - utcBias, utcBias));
    request = stamped.Bytes;
  };
  const TNtsFailure failure = nts_.Exchange(Host, packet.Bytes, stamp, reply, ReceiveTimeout);
  FLastExchange.Server = nts_.LastPeer();
  FLastExchange.NtsFailure = failure;
  if (failure != TNtsFailure::None) return TSntpReply::NtsRefused;
  packet.Bytes = reply;
  FLastExchange.Authenticated = true;
  return TSntpReply::Usable;
}

void TIdSNTP::Cancel() { nts_.Cancel(); }

TDateTime TIdSNTP::DateTime() {
  const TDateTime utcBias = UtcBiasInDays(zone_);
  const auto localNow = [&] { return clock_.NowUtc() - utcBias; };

  TNtpPacket packet;
  packet.Bytes[TNtpPacket::kFlagsOffset] = TNtpPacket::kClientRequestFlags;
  packet.SetStampAt(TNtpPacket::kTransmitStampOffset, DateTimeToNtpStamp(localNow(), utcBias));

  FLastExchange = TSntpExchange{.Host = Host};
  FLastExchange.Reply = OffersNts(Host) ? ExchangeWithNts(packet, utcBias) : ExchangePlain(packet);
  if (FLastExchange.Reply != TSntpReply::Usable) return 0;

  const TDateTime t4 = localNow();
  const TDateTime t1 =
      NtpStampToDateTime(packet.StampAt(TNtpPacket::kOriginateStampOffset), utcBias);
  const TDateTime t2 = NtpStampToDateTime(packet.StampAt(TNtpPacket::kReceiveStampOffset), utcBias);
  const TDateTime t3 =
      NtpStampToDateTime(packet.StampAt(TNtpPacket::kTransmitStampOffset), utcBias);
  FDestinationTimestamp = t4;
  FOriginateTimestamp = t1;
  FReceiveTimestamp = t2;
  FTransmitTimestamp = t3;
  FRoundTripDelay = (t4 - t1) - (t3 - t2);
  FLocalClockOffset = ((t2 - t1) + (t3 - t4)) / 2;

  FLastExchange.Stratum = packet.Stratum();
  FLastExchange.Mode = packet.Mode();
  FLastExchange.Reply = Verdict(packet);
  return FLastExchange.Reply == TSntpReply::Usable ? t3 : 0;
}

bool TIdSNTP::SyncTime() {
  if (DateTime() == 0) return false;
  return SetLocalClockPrivileged(FOriginateTimestamp + FLocalClockOffset + FRoundTripDelay);
}

bool TIdSNTP::SetLocalClockPrivileged(TDateTime t) {
  // `t` comes from the last exchange, and is as sure as it is.
  return SetClockWithRulesOfItsDate(
      clock_, zone_, t,
      CorrectedTimeUncertainty(FRoundTripDelay, FTransmitTimestamp - FReceiveTimestamp));
}

TDateTime TIdSNTP::AdjustmentTime() const { return FLocalClockOffset; }

TDateTime TIdSNTP::RoundTripDelay() const { return FRoundTripDelay; }

bool TIdSNTP::CheckStratum() const { return FCheckStratum; }

void TIdSNTP::SetCheckStratum(bool value) { FCheckStratum = value; }

}  // namespace talvik
