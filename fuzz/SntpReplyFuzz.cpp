// libFuzzer target: the SNTP client's handling of one reply datagram of 0 to
// 100 bytes. The first input byte chooses: bit 0, whether the datagram's
// originate stamp is made to echo the request (so that it counts as the
// reply and its fields are looked at); bit 1, SyncTime instead of DateTime.
// The rest is the datagram. A first, well-formed exchange gives the client's
// fields known values; then the fuzzed one must give 0 or the reply's own
// transmit time, leave the fields alone when it is no reply, and refuse an
// oversized one with the socket error.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "clock/SystemClock.h"
#include "common/Errors.h"
#include "sntp/IdSNTP.h"
#include "sntp/NtpPacket.h"
#include "sntp/NtpTime.h"
#include "timezone/TimeZone.h"
#include "udp/SocketErrorText.h"
#include "udp/UdpTransport.h"

namespace {

using talvik::TDateTime;
using talvik::TNtpPacket;
using talvik::TNtpStamp;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "SNTP check failed: %s\n", what);
  std::abort();
}

// A clock standing still at 2026-12-15 12:00 UTC that takes every setting.
class StillClock : public talvik::ISystemClock {
 public:
  TDateTime NowUtc() const override { return 46371.5; }
  bool SetUtc(const talvik::TCalendarTime&, std::chrono::microseconds) override {
    ++Writes;
    return true;
  }
  int Writes = 0;
};

// One hour east of UTC, in standard time, on every date.
class CentralEuropeWinter : public talvik::ITimeZone {
 public:
  talvik::TZoneInfo Current() const override {
    talvik::TZoneInfo z;
    z.Bias = -60;
    z.State = talvik::TZoneState::NoDaylightRules;
    return z;
  }
  TDateTime UtcToLocal(TDateTime utc) const override { return utc + 1.0 / 24; }
  TDateTime LocalToUtc(TDateTime local) const override { return local - 1.0 / 24; }
};

// A datagram the fake server sends, and whether its originate stamp is set
// to the request's transmit stamp first.
struct TDatagram {
  std::vector<std::uint8_t> Bytes;
  bool Echo = false;
};

// Answers each request with the next queued datagram; with none left, the
// wait times out. Oversized datagrams are refused as the socket layer does.
class ScriptedTransport : public talvik::IUdpTransport {
 public:
  std::deque<TDatagram> Queue;

  talvik::TUdpPeer Resolve(const std::string&, std::uint16_t port) override {
    return {0x0100007F, port};
  }
  void DiscardPending() override {}
  void Send(const talvik::TUdpPeer&, std::span<const std::uint8_t> datagram) override {
    Check(datagram.size() == TNtpPacket::kSize, "the request is not 48 bytes");
    std::copy(datagram.begin(), datagram.end(), request_.Bytes.begin());
    Check(request_.Bytes[0] == TNtpPacket::kClientRequestFlags, "the request's flags");
  }
  std::optional<std::size_t> Receive(const talvik::TUdpPeer&, std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds) override {
    if (Queue.empty()) return std::nullopt;
    TDatagram d = std::move(Queue.front());
    Queue.pop_front();
    if (d.Echo && d.Bytes.size() >= TNtpPacket::kOriginateStampOffset + 8) {
      for (std::size_t i = 0; i < 8; ++i) {
        d.Bytes[TNtpPacket::kOriginateStampOffset + i] =
            request_.Bytes[TNtpPacket::kTransmitStampOffset + i];
      }
    }
    if (d.Bytes.size() > buffer.size()) talvik::RaiseSocketErrno(EMSGSIZE);
    std::copy(d.Bytes.begin(), d.Bytes.end(), buffer.begin());
    return d.Bytes.size();
  }
  // It never waits.
  void Cancel() override {}

  // The last request's transmit stamp: the clock stands still, so every
  // request of one input carries the same.
  TNtpStamp RequestStamp() const { return request_.StampAt(TNtpPacket::kTransmitStampOffset); }

 private:
  TNtpPacket request_;
};

// A usable reply from a server ten seconds ahead, stratum 2, mode 4.
std::vector<std::uint8_t> PrimerReply() {
  TNtpPacket p;
  p.Bytes[TNtpPacket::kFlagsOffset] = 0x1C;
  p.Bytes[TNtpPacket::kStratumOffset] = 2;
  const TNtpStamp ahead{4'006'324'810u, 0};  // 2026-12-15 12:00:10 UTC
  p.SetStampAt(TNtpPacket::kReceiveStampOffset, ahead);
  p.SetStampAt(TNtpPacket::kTransmitStampOffset, ahead);
  return {p.Bytes.begin(), p.Bytes.end()};
}

// What the client must refuse: a server not synchronised, no transmit time,
// a stratum outside 1 to 15, a mode other than 4 (server), no receive time,
// a transmit time before the receive time, or a delay below the 2 ms the
// stamps' cut can make, computed from the reply's stamps and the client's
// clock when it came (`t4`, local), as the client computes them.
bool Unusable(const TNtpPacket& reply, TDateTime t4, TDateTime utcBias) {
  const TNtpStamp receive = reply.StampAt(TNtpPacket::kReceiveStampOffset);
  const TNtpStamp transmit = reply.StampAt(TNtpPacket::kTransmitStampOffset);
  if (reply.LeapIndicator() == 3 || transmit == TNtpStamp{} || reply.Stratum() == 0 ||
      reply.Stratum() > 15 || (reply.Bytes[0] & 7) != 4 || receive == TNtpStamp{}) {
    return true;
  }
  const TDateTime t1 =
      talvik::NtpStampToDateTime(reply.StampAt(TNtpPacket::kOriginateStampOffset), utcBias);
  const TDateTime t2 = talvik::NtpStampToDateTime(receive, utcBias);
  const TDateTime t3 = talvik::NtpStampToDateTime(transmit, utcBias);
  return t3 < t2 || (t4 - t1) - (t3 - t2) < -2.0 / 86'400'000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 101) return 0;
  const bool echo = (data[0] & 1) != 0;
  const bool sync = (data[0] & 2) != 0;
  const std::vector<std::uint8_t> datagram(data + 1, data + size);

  StillClock clock;
  CentralEuropeWinter zone;
  auto transport = std::make_unique<ScriptedTransport>();
  ScriptedTransport& udp = *transport;
  talvik::TIdSNTP client(std::move(transport), clock, zone);
  client.Host = "127.0.0.1";

  udp.Queue.push_back({PrimerReply(), true});
  Check(client.DateTime() != 0, "the well-formed reply was not taken");
  const TDateTime offset = client.AdjustmentTime();
  const TDateTime delay = client.RoundTripDelay();

  // What the fuzzed datagram must give. Without the patch it may still echo
  // the request's stamp by itself (the fuzzer finds the value).
  bool echoes = echo;
  if (datagram.size() == TNtpPacket::kSize) {
    TNtpPacket raw;
    std::copy(datagram.begin(), datagram.end(), raw.Bytes.begin());
    echoes = echoes || raw.StampAt(TNtpPacket::kOriginateStampOffset) == udp.RequestStamp();
  }
  const bool isReply = datagram.size() == TNtpPacket::kSize && echoes;
  TDateTime expected = 0;
  if (isReply) {
    TNtpPacket reply;
    std::copy(datagram.begin(), datagram.end(), reply.Bytes.begin());
    // The server echoes the request's stamp: the client sees its own.
    if (echo) reply.SetStampAt(TNtpPacket::kOriginateStampOffset, udp.RequestStamp());
    const TDateTime utcBias = talvik::UtcBiasInDays(zone);
    if (!Unusable(reply, clock.NowUtc() - utcBias, utcBias)) {
      expected = talvik::NtpStampToDateTime(reply.StampAt(TNtpPacket::kTransmitStampOffset),
                                            talvik::UtcBiasInDays(zone));
    }
  }

  udp.Queue.push_back({datagram, echo});
  try {
    if (sync) {
      const bool set = client.SyncTime();
      Check(set == (expected != 0), "SyncTime's result");
      Check(clock.Writes == (set ? 1 : 0), "the clock was set without a usable reply");
    } else {
      const TDateTime got = client.DateTime();
      Check(got == 0 || std::isfinite(got), "DateTime is not finite");
      Check(got == expected, "DateTime is not the reply's transmit time");
    }
    Check(datagram.size() <= TNtpPacket::kSize, "an oversized reply was taken");
  } catch (const talvik::ESocketError& e) {
    Check(datagram.size() > TNtpPacket::kSize && e.Code() == EMSGSIZE,
          "a socket error for a datagram that fits");
  }
  if (!isReply) {
    Check(client.AdjustmentTime() == offset && client.RoundTripDelay() == delay,
          "the fields changed without a reply");
  } else {
    Check(std::isfinite(client.AdjustmentTime()) && std::isfinite(client.RoundTripDelay()),
          "the offset or the delay is not finite");
  }
  return 0;
}
