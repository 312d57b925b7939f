// The SNTP client against a time server that misbehaves: garbage, replies
// sent twice, replies after the time-out, replies from another port.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "sntp/IdSNTP.h"
#include "sntp/NtpTime.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/FaultyNtpServer.h"
#include "support/ScriptedNtpServer.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::TOutgoing;

constexpr double kSecond = 1.0 / 86'400;  // one second in days

// A well-formed reply to `request` from a server `lead` seconds ahead.
std::vector<std::uint8_t> ReplyAhead(const TNtpPacket& request, double lead) {
  return test::BuildReply(request, {.ReceiveAfterSeconds = lead, .TransmitAfterSeconds = lead});
}

// A client of a faulty server on loopback, with a fake clock one hour east
// of UTC in standard time.
class SntpFaults {
 public:
  explicit SntpFaults(test::TResponder responder)
      : server_(std::move(responder)),
        zone_(test::CentralEurope(TZoneState::Standard)),
        client_(std::make_unique<PosixUdpTransport>(), clock_, zone_) {
    client_.Host = "127.0.0.1";
    client_.Port = server_.Port();
  }

  TDateTime LocalNow() const { return clock_.NowUtc() + 1.0 / 24; }
  TDateTime UtcBias() const { return UtcBiasInDays(zone_); }

  test::FaultyNtpServer server_;
  test::FakeClock clock_;
  test::FakeTimeZone zone_;
  TIdSNTP client_;
};

// Random datagrams of 0 to 100 bytes; half of the whole ones echo the
// request's stamp, so that they count as the reply and reach the checks of
// the packet's fields. A datagram either is no reply (0, fields kept), or is
// refused as oversized (the socket error, fields kept), or gives its own
// transmit time or 0 as its fields say, with the fields computed from it.
TEST(SntpFaultsGarbage, RandomRepliesGiveZeroOrTheirTransmitTimeAndNeverMore) {
  struct Plan {
    std::vector<std::uint8_t> bytes;
    bool echo = false;
  };
  Plan plan;  // the next exchange's datagram; read by the server's thread
  std::mutex planMutex;
  SntpFaults fx([&](const TNtpPacket& request, std::size_t) {
    std::lock_guard lock(planMutex);
    std::vector<std::uint8_t> bytes = plan.bytes;
    if (plan.echo) {
      for (std::size_t i = 0; i < 8; ++i) {
        bytes[TNtpPacket::kOriginateStampOffset + i] =
            request.Bytes[TNtpPacket::kTransmitStampOffset + i];
      }
    }
    return std::vector<TOutgoing>{{bytes}};
  });

  std::mt19937 random(48);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int kind = round % 8;
    // 0: short, 1: oversized, 2: whole not echoing, otherwise whole echoing.
    const std::size_t size = kind == 0   ? static_cast<std::size_t>(byte(random) % 48)
                             : kind == 1 ? 49 + static_cast<std::size_t>(byte(random) % 52)
                                         : TNtpPacket::kSize;
    Plan next{std::vector<std::uint8_t>(size), kind >= 3};
    for (std::uint8_t& b : next.bytes) b = static_cast<std::uint8_t>(byte(random));
    // Some with fields a usable reply has, so that times come out too.
    if (size == TNtpPacket::kSize && round % 2 == 1) {
      next.bytes[TNtpPacket::kFlagsOffset] =
          static_cast<std::uint8_t>((next.bytes[TNtpPacket::kFlagsOffset] & 0x38) | 4);
      next.bytes[TNtpPacket::kStratumOffset] = static_cast<std::uint8_t>(1 + round % 15);
      // The transmit time the receive time itself, or a little after it.
      for (std::size_t i = 0; i < 8; ++i) {
        next.bytes[TNtpPacket::kTransmitStampOffset + i] =
            next.bytes[TNtpPacket::kReceiveStampOffset + i];
      }
      if (round % 4 == 3) next.bytes[TNtpPacket::kTransmitStampOffset + 3] += 1;
    }
    {
      std::lock_guard lock(planMutex);
      plan = next;
    }
    // A whole datagram that does not echo the request is no reply: the
    // client waits its whole time-out, kept short. Every other datagram ends
    // the wait when it comes, however long the server takes to send it.
    fx.client_.ReceiveTimeout = kind == 2 ? 100ms : 10s;
    const TDateTime offsetBefore = fx.client_.AdjustmentTime();
    const TDateTime delayBefore = fx.client_.RoundTripDelay();

    if (size > TNtpPacket::kSize) {
      try {
        fx.client_.DateTime();
        ADD_FAILURE() << "no error for " << size << " bytes";
      } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code(), EMSGSIZE);
      }
    } else if (size < TNtpPacket::kSize || !next.echo) {
      EXPECT_EQ(fx.client_.DateTime(), 0.0);
    } else {
      TNtpPacket reply;
      std::copy(next.bytes.begin(), next.bytes.end(), reply.Bytes.begin());
      const TNtpStamp t3 = reply.StampAt(TNtpPacket::kTransmitStampOffset);
      const TNtpStamp t2Stamp = reply.StampAt(TNtpPacket::kReceiveStampOffset);
      const TDateTime t2 = NtpStampToDateTime(t2Stamp, fx.UtcBias());
      const TDateTime hold = NtpStampToDateTime(t3, fx.UtcBias()) - t2;
      const TDateTime before = fx.LocalNow();
      const TDateTime got = fx.client_.DateTime();
      const TDateTime took = fx.LocalNow() - before;
      // The delay is the trip (T4 - T1, from 0 to the call's time and the
      // millisecond T1 is cut by) less the hold the server claims; below
      // -2 ms it is refused. Near that edge the outcome depends on the trip.
      constexpr double kCut = 2.0 / 86'400'000;
      const bool delayRefused = hold > took + 1.0 / 86'400'000 + kCut;
      const bool delayEdge = !delayRefused && hold > kCut - 1e-9;
      const bool unusable = reply.LeapIndicator() == 3 || t3 == TNtpStamp{} ||
                            reply.Stratum() == 0 || reply.Stratum() > 15 ||
                            (reply.Bytes[0] & 7) != 4 || t2Stamp == TNtpStamp{} || hold < 0 ||
                            delayRefused;
      if (unusable || !delayEdge) {
        EXPECT_EQ(got, unusable ? 0.0 : NtpStampToDateTime(t3, fx.UtcBias()));
      }
      ASSERT_TRUE(std::isfinite(fx.client_.AdjustmentTime()));
      ASSERT_TRUE(std::isfinite(fx.client_.RoundTripDelay()));
      // offset + delay / 2 is T2 - T1 whatever T3 and T4 are; T1 is the
      // request's own stamp, taken within the call.
      const TDateTime lead = fx.client_.AdjustmentTime() + fx.client_.RoundTripDelay() / 2;
      EXPECT_NEAR(lead, t2 - before, 0.5 * kSecond);
      continue;
    }
    EXPECT_EQ(fx.client_.AdjustmentTime(), offsetBefore);
    EXPECT_EQ(fx.client_.RoundTripDelay(), delayBefore);
  }
  EXPECT_TRUE(fx.clock_.Writes().empty());
}

// Two exchanges against a server that misbehaves in the first: the first
// gives the right answer or 0 within its time-out, and nothing of the first
// is taken as the answer of the second, which gets its own (20 s ahead).
TEST(SntpFaultsServers, NothingOfOneExchangeIsTakenAsTheNext) {
  struct Row {
    const char* name;
    test::TResponder responder;
    std::chrono::milliseconds firstTimeOut;
    bool firstAnswered;  // 10 s ahead; otherwise 0 with no field changed
  } rows[] = {
      {"reply sent twice at once",
       [](const TNtpPacket& request, std::size_t index) {
         const auto reply = ReplyAhead(request, index == 0 ? 10 : 20);
         return std::vector<TOutgoing>{{reply}, {reply}};
       },
       2000ms, true},
      {"first reply again during the next wait",
       [first = std::vector<std::uint8_t>()](const TNtpPacket& request, std::size_t index) mutable {
         if (index == 0) {
           first = ReplyAhead(request, 10);
           return std::vector<TOutgoing>{{first}};
         }
         return std::vector<TOutgoing>{{first}, {ReplyAhead(request, 20), 50ms}};
       },
       2000ms, true},
      {"first reply after the time-out, during the next wait",
       [](const TNtpPacket& request, std::size_t index) {
         if (index == 0) return std::vector<TOutgoing>{{ReplyAhead(request, 10), 1200ms}};
         return std::vector<TOutgoing>{{ReplyAhead(request, 20), 50ms}};
       },
       150ms, false},
      {"replies from another port only, then a right one",
       [](const TNtpPacket& request, std::size_t index) {
         std::vector<TOutgoing> out{{ReplyAhead(request, 500), 0ms, true}};
         if (index == 1) out.push_back({ReplyAhead(request, 20), 20ms});
         return out;
       },
       150ms, false},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.name);
    SntpFaults fx(r.responder);
    fx.client_.ReceiveTimeout = r.firstTimeOut;
    TDateTime before = fx.LocalNow();
    auto start = std::chrono::steady_clock::now();
    const TDateTime first = fx.client_.DateTime();
    const auto took = std::chrono::steady_clock::now() - start;
    if (r.firstAnswered) {
      EXPECT_NEAR(first, before + 10 * kSecond, 0.5 * kSecond);
    } else {
      EXPECT_EQ(first, 0.0);
      EXPECT_EQ(fx.client_.AdjustmentTime(), 0.0);
      EXPECT_EQ(fx.client_.RoundTripDelay(), 0.0);
      EXPECT_GE(took, r.firstTimeOut);
      EXPECT_LT(took, r.firstTimeOut + 2s);
    }

    fx.client_.ReceiveTimeout = 10s;
    before = fx.LocalNow();
    EXPECT_NEAR(fx.client_.DateTime(), before + 20 * kSecond, 0.5 * kSecond);
    // offset + delay / 2 is T2 - T1, however long the server held the answer.
    EXPECT_NEAR(fx.client_.AdjustmentTime() + fx.client_.RoundTripDelay() / 2, 20 * kSecond,
                0.01 * kSecond);
    EXPECT_TRUE(fx.clock_.Writes().empty());
  }
}

}  // namespace
}  // namespace talvik
