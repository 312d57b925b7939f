#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "common/Errors.h"
#include "sntp/IdSNTP.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/ScriptedNtpServer.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::TAnswer;
using test::TReplyPlan;
using test::TStray;

constexpr double kMs = 1.0 / 86'400'000.0;  // one millisecond in days
constexpr double kSecond = 1000 * kMs;
// The fake clock runs this far behind the real one, so that a stamp taken
// from the real clock instead of the client's own shows.
constexpr double kClockBehindSeconds = 5000.25;

// An NTP time stamp (8 bytes from `at`) as UTC days, read here without the
// client's own conversion.
TDateTime StampToUtc(const std::uint8_t* at) {
  const auto read32 = [](const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
  };
  const double seconds = read32(at) + read32(at + 4) / 4294967296.0;
  return 2.0 + seconds / kSecondsPerDay;  // day 2 is 1900-01-01
}

// A client of the scripted server on loopback, with a fake clock one hour
// east of UTC in standard time.
class Exchange : public ::testing::Test {
 protected:
  Exchange()
      : clock_(-kClockBehindSeconds),
        zone_(test::CentralEurope(TZoneState::Standard)),
        client_(std::make_unique<PosixUdpTransport>(), clock_, zone_) {
    client_.Host = "127.0.0.1";
    client_.Port = server_.Port();
    // Every answer comes in milliseconds; the time-out only bounds a test
    // that goes wrong. Tests of silence set their own.
    client_.ReceiveTimeout = 10s;
  }

  TDateTime LocalNow() const { return clock_.NowUtc() + 1.0 / 24; }

  // One exchange answered with `plan`; the time it took, in days, in `took`.
  TDateTime Ask(const TReplyPlan& plan, double* took = nullptr) {
    server_.Push({.Plan = plan});
    const auto start = std::chrono::steady_clock::now();
    const TDateTime result = client_.DateTime();
    if (took) {
      *took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * kSecond;
    }
    return result;
  }

  // (T2 - T1): what offset + delay / 2 always comes to.
  double ReceiveLead() const { return client_.AdjustmentTime() + client_.RoundTripDelay() / 2; }

  test::FakeClock clock_;
  test::FakeTimeZone zone_;
  test::ScriptedNtpServer server_;
  TIdSNTP client_;
};

TEST_F(Exchange, UsableReplyGivesServerTimeOffsetAndDelay) {
  // The server holds the request 0.25 s, and says so.
  server_.Push({.Plan = {.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 10.25}, .Delay = 250ms});
  const TDateTime before = LocalNow();
  const auto start = std::chrono::steady_clock::now();
  const TDateTime t3 = client_.DateTime();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * kSecond;
  EXPECT_NEAR(t3, before + 10.25 * kSecond, took + 2 * kMs);
  EXPECT_NEAR(ReceiveLead(), 10 * kSecond, 2 * kMs);
  // delay = (T4 - T1) - 0.25 s, and T4 - T1 lies within the call.
  EXPECT_GE(client_.RoundTripDelay(), -2 * kMs);
  EXPECT_LE(client_.RoundTripDelay() + 0.25 * kSecond, took + 2 * kMs);
  EXPECT_EQ(client_.LastExchange().Reply, TSntpReply::Usable);
  EXPECT_EQ(AddressText(client_.LastExchange().Server), "127.0.0.1");
}

// The request: 48 bytes, leap 0, version 3, client mode, every other byte
// zero but the transmit stamp, which is the client's clock at sending.
TEST_F(Exchange, TheRequestIsAClientPacketStampedWithTheClockAtSending) {
  const TDateTime before = clock_.NowUtc();
  ASSERT_NE(Ask({}), 0.0);
  const TDateTime after = clock_.NowUtc();
  const std::vector<std::vector<std::uint8_t>> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<std::uint8_t>& request = requests[0];
  ASSERT_EQ(request.size(), 48u);
  EXPECT_EQ(request[0], 0x1B) << "leap 0, version 3, mode 3 (client)";
  for (std::size_t i = 1; i < 40; ++i) EXPECT_EQ(request[i], 0) << "byte " << i;
  const TDateTime sentAt = StampToUtc(&request[40]);
  EXPECT_GE(sentAt, before - kMs);
  EXPECT_LE(sentAt, after + kMs);
}

// SyncTime sets the clock to T1 + offset + delay. The server holds the
// request 0.5 s between taking it (T2 = T1 + 10 s) and answering (T3 = T1 +
// 10.5 s): the time set is T2 plus half of what the trip took beyond the
// hold (T1 + 10 s, plus a few milliseconds), told apart from T3 itself (T1 +
// 10.5 s) and from T4 + offset (about the same).
TEST_F(Exchange, SyncTimeSetsTheClockToOriginatePlusOffsetPlusDelay) {
  server_.Push({.Plan = {.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 10.5}, .Delay = 500ms});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(client_.SyncTime());
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * kSecond;
  ASSERT_EQ(clock_.Writes().size(), 1u);
  const TDateTime written = EncodeDateTime(clock_.Writes()[0]);  // UTC, whole milliseconds
  const std::vector<std::vector<std::uint8_t>> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const TDateTime t1 = StampToUtc(&requests[0][40]);
  EXPECT_NEAR(written, t1 + client_.AdjustmentTime() + client_.RoundTripDelay(), 2 * kMs);
  const double beyondHold = took - 0.5 * kSecond;
  EXPECT_NEAR(written - t1, 10 * kSecond + beyondHold / 2, beyondHold / 2 + 2 * kMs);
  // As sure as the exchange allows: half the round trip, the 0.5 s the
  // server held the request (the time set stands for the reply's coming
  // less them), and 2 ms of stamps cut to the millisecond.
  ASSERT_EQ(clock_.Uncertainties().size(), 1u);
  const double expected = std::abs(client_.RoundTripDelay()) / 2 + 0.5 * kSecond + 2 * kMs;
  EXPECT_NEAR(static_cast<double>(clock_.Uncertainties()[0].count()), expected / kMs * 1000, 1000);
}

// Each reply that gives no time, and why. The stamps' own faults (a zero
// receive stamp, a transmit time before the receive time, a hold longer
// than the whole trip) would each have driven the corrected time far from
// the server's transmit time.
TEST_F(Exchange, UnusableRepliesGiveZeroWithFieldsComputed) {
  struct Row {
    const char* name;
    TReplyPlan plan;
    TSntpReply why;
    double hold = 0;             // T3 - T2 the server claims, in seconds
    bool receiveKnown = true;    // T2 is T1 + the row's lead
  } rows[] = {
      {"leap indicator 3", {.Leap = 3}, TSntpReply::NotSynchronised},
      {"stratum 0", {.Stratum = 0}, TSntpReply::StratumOutOfRange},
      {"stratum 16", {.Stratum = 16}, TSntpReply::StratumOutOfRange},
      {"zero transmit stamp", {.Stratum = 2, .ZeroTransmit = true}, TSntpReply::NoTransmitTime},
      {"mode 3 (a client's request)", {.Mode = 3}, TSntpReply::NotServerMode},
      {"mode 5 (broadcast)", {.Mode = 5}, TSntpReply::NotServerMode},
      {"mode 0", {.Mode = 0}, TSntpReply::NotServerMode},
      {"zero receive stamp", {.Receive = TNtpStamp{}}, TSntpReply::NoReceiveTime, 0, false},
      {"transmit an hour before receive", {}, TSntpReply::TransmitBeforeReceive, -3600},
      {"transmit a millisecond before receive", {}, TSntpReply::TransmitBeforeReceive, -0.0011},
      {"held 5 s of a trip that took none: a negative delay", {}, TSntpReply::NegativeDelay, 5},
  };
  double lead = 1.0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lead += 1.0;
    TReplyPlan plan = r.plan;
    plan.ReceiveAfterSeconds = lead;
    plan.TransmitAfterSeconds = lead + r.hold;
    EXPECT_EQ(Ask(plan), 0.0);
    EXPECT_EQ(client_.LastExchange().Reply, r.why);
    if (r.receiveKnown) {
      EXPECT_NEAR(ReceiveLead(), lead * kSecond, 2 * kMs);
    }
    server_.Push({.Plan = plan});
    EXPECT_FALSE(client_.SyncTime());
  }
  EXPECT_TRUE(clock_.Writes().empty());
}

// What came when no reply did: nothing, a short datagram, or only answers
// to another request.
TEST_F(Exchange, NoReplySaysWhatCameInstead) {
  client_.ReceiveTimeout = 200ms;
  server_.Push({.Reply = false});
  EXPECT_EQ(client_.DateTime(), 0.0);
  EXPECT_EQ(client_.LastExchange().Reply, TSntpReply::NoAnswer);
  server_.Push({.Plan = {.Size = 47}});
  EXPECT_EQ(client_.DateTime(), 0.0);
  EXPECT_EQ(client_.LastExchange().Reply, TSntpReply::TooShort);
  // The answer to the first request comes during the second's wait.
  server_.Push({.Delay = 600ms});
  server_.Push({.Reply = false});
  EXPECT_EQ(client_.DateTime(), 0.0);
  EXPECT_EQ(client_.LastExchange().Reply, TSntpReply::NoAnswer);
  client_.ReceiveTimeout = 2s;
  EXPECT_EQ(client_.DateTime(), 0.0);
  EXPECT_EQ(client_.LastExchange().Reply, TSntpReply::OtherRequest);
}

// Only a transmit stamp that is zero as a whole is missing: one whose
// seconds alone, or whose fraction alone, is zero names a time. The server
// takes the request at that same time.
TEST_F(Exchange, ATransmitStampZeroInOnePartIsATime) {
  struct Row {
    const char* name;
    TNtpStamp stamp;
    double utcSeconds;  // since 1900-01-01 00:00 UTC, as the client keeps it
  } rows[] = {
      // Half a second, cut to the client's whole milliseconds.
      {"seconds zero, fraction not", {0, 0x80000000u}, 0.499},
      {"fraction zero, seconds not", {3'900'000'000u, 0}, 3'900'000'000.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TDateTime local = 2.0 + r.utcSeconds / kSecondsPerDay + 1.0 / 24;
    EXPECT_NEAR(Ask({.Transmit = r.stamp, .Receive = r.stamp}), local, kMs / 2);
  }
}

TEST_F(Exchange, StratumUncheckedAcceptsStratumZero) {
  client_.SetCheckStratum(false);
  EXPECT_FALSE(client_.CheckStratum());
  EXPECT_NE(Ask({.Stratum = 0}), 0.0);
  EXPECT_NE(Ask({.Stratum = 16}), 0.0);
  EXPECT_EQ(Ask({.Leap = 3, .Stratum = 0}), 0.0);
}

TEST_F(Exchange, ShortReplyGivesZeroAndKeepsFields) {
  ASSERT_NE(Ask({}), 0.0);
  const TDateTime offset = client_.AdjustmentTime();
  const TDateTime delay = client_.RoundTripDelay();
  struct Row {
    const char* name;
    std::size_t size;
    bool checkStratum;
  } rows[] = {{"empty", 0, true},
              {"47 bytes", 47, true},
              {"empty, stratum unchecked", 0, false},
              {"47 bytes, stratum unchecked", 47, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    client_.SetCheckStratum(r.checkStratum);
    EXPECT_EQ(Ask({.ReceiveAfterSeconds = 99, .Size = r.size}), 0.0);
    EXPECT_EQ(client_.AdjustmentTime(), offset);
    EXPECT_EQ(client_.RoundTripDelay(), delay);
  }
}

TEST_F(Exchange, OversizedReplyRaisesAndKeepsFields) {
  ASSERT_NE(Ask({}), 0.0);
  const TDateTime offset = client_.AdjustmentTime();
  const TDateTime delay = client_.RoundTripDelay();
  const std::string expected =
      "Erreur de socket n° " + std::to_string(EMSGSIZE) + "\nMessage trop long.";
  for (const std::size_t size : {49u, 68u}) {
    SCOPED_TRACE(size);
    try {
      Ask({.ReceiveAfterSeconds = 99, .Size = size});
      ADD_FAILURE() << "no error raised";
    } catch (const ESocketError& e) {
      EXPECT_EQ(e.what(), expected);
      EXPECT_EQ(e.Code(), EMSGSIZE);
    }
    EXPECT_EQ(client_.AdjustmentTime(), offset);
    EXPECT_EQ(client_.RoundTripDelay(), delay);
  }
}

TEST_F(Exchange, DatagramsFromOthersAreIgnored) {
  const TReplyPlan wrong{.ReceiveAfterSeconds = 500, .TransmitAfterSeconds = 500};
  server_.Push(
      {.Plan = {.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 10},
       .StraysFirst = {TStray{"127.0.0.2", true, wrong}, TStray{"127.0.0.1", false, wrong}}});
  const TDateTime before = LocalNow();
  EXPECT_NEAR(client_.DateTime(), before + 10 * kSecond, 0.2 * kSecond);
}

TEST_F(Exchange, NoReplyGivesZeroWithinTheTimeOut) {
  ASSERT_NE(Ask({}), 0.0);
  const TDateTime offset = client_.AdjustmentTime();
  client_.ReceiveTimeout = 200ms;
  server_.Push({.Reply = false});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client_.DateTime(), 0.0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
  EXPECT_EQ(client_.AdjustmentTime(), offset);
}

TEST_F(Exchange, LateReplyToEarlierRequestIsNotTaken) {
  client_.ReceiveTimeout = 200ms;
  server_.Push(
      {.Plan = {.ReceiveAfterSeconds = 500, .TransmitAfterSeconds = 500}, .Delay = 1200ms});
  EXPECT_EQ(client_.DateTime(), 0.0);
  ASSERT_TRUE(server_.WaitHandled(1, 10s));  // the late reply now waits in the socket
  const TDateTime before = LocalNow();
  EXPECT_NEAR(Ask({.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 10}), before + 10 * kSecond,
              0.2 * kSecond);
}

// The late reply comes in while the next exchange is already waiting: it
// echoes the earlier request's stamp and must not be read as the answer.
TEST_F(Exchange, LateReplyArrivingDuringTheNextWaitIsNotTaken) {
  client_.ReceiveTimeout = 200ms;
  server_.Push(
      {.Plan = {.ReceiveAfterSeconds = 500, .TransmitAfterSeconds = 500}, .Delay = 1200ms});
  EXPECT_EQ(client_.DateTime(), 0.0);
  client_.ReceiveTimeout = 10s;
  const TDateTime before = LocalNow();
  EXPECT_NEAR(Ask({.ReceiveAfterSeconds = 10, .TransmitAfterSeconds = 10}), before + 10 * kSecond,
              0.2 * kSecond);
}

TEST_F(Exchange, ZoneThatCannotTellRaisesBeforeAsking) {
  zone_.Info.State = TZoneState::Unknown;
  try {
    client_.DateTime();
    ADD_FAILURE() << "no error raised";
  } catch (const EPlatformError& e) {
    EXPECT_STREQ(e.what(),
                 "Echec lors de la tentative de récupération des informations de fuseau horaire.");
  }
  EXPECT_FALSE(server_.WaitHandled(1, 100ms));
}

TEST_F(Exchange, SocketIsKeptBetweenExchanges) {
  ASSERT_NE(Ask({}), 0.0);
  ASSERT_NE(Ask({}), 0.0);
  const std::vector<std::uint16_t> ports = server_.RequestPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
}

}  // namespace
}  // namespace talvik
