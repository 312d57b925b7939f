// The SNTP client with a server of the list that offers NTS, against
// Debian's chronyd serving NTS under that name, in a network and mount
// namespace of the test's own: both exchanges of a setting protected, the
// cookies of the first reused by the second, and no fall-back to the plain
// exchange when the protection fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "clock/SystemClock.h"
#include "sntp/IdSNTP.h"
#include "sntp/NtsServers.h"
#include "support/Chronyd.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/NtsChrony.h"
#include "support/Prerequisite.h"
#include "support/PrivateNetwork.h"
#include "support/ScratchDir.h"
#include "support/SelfExec.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;

constexpr char kChildMarker[] = "TALVIK_SNTP_NTS_CHILD";
constexpr char kServerName[] = "ptbtime1.ptb.de";
constexpr char kServerAddress[] = "127.0.0.1";
constexpr std::uint16_t kKePort = 4461;
constexpr std::uint16_t kNtpPort = 1123;

std::optional<std::string> FindChronyd() { return test::FindChronyd(TALVIK_SOURCE_DIR); }

TEST(NtsServers, ThreeServersOfTheListOfferNts) {
  for (const char* host : {"ptbtime1.ptb.de", "ptbtime2.ptb.de", "ptbtime3.ptb.de",
                           "PTBTIME1.PTB.DE", "ptbtime2.ptb.de."})
    EXPECT_TRUE(OffersNts(host)) << host;
  for (const char* host : {"ntp.univ-lyon1.fr", "ptbtime4.ptb.de", "ptbtime1.ptb.de.evil",
                           "xptbtime1.ptb.de", "", "127.0.0.1"})
    EXPECT_FALSE(OffersNts(host)) << host;
}

// What the client did, in order: its clock read ("now"), a name looked up
// ("resolve <port>"), a datagram sent ("send").
class TEvents {
 public:
  void Add(std::string what) {
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(what));
  }
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

class LoggingClock : public ISystemClock {
 public:
  LoggingClock(ISystemClock& clock, TEvents& events) : clock_(clock), events_(events) {}
  TDateTime NowUtc() const override {
    events_.Add("now");
    return clock_.NowUtc();
  }
  bool SetUtc(const TCalendarTime& utc, std::chrono::microseconds uncertainty) override {
    return clock_.SetUtc(utc, uncertainty);
  }

 private:
  ISystemClock& clock_;
  TEvents& events_;
};

class LoggingUdp : public IUdpTransport {
 public:
  explicit LoggingUdp(TEvents& events) : events_(events) {}
  TUdpPeer Resolve(const std::string& host, std::uint16_t port) override {
    events_.Add("resolve " + std::to_string(port));
    return udp_.Resolve(host, port);
  }
  void DiscardPending() override { udp_.DiscardPending(); }
  void Send(const TUdpPeer& to, std::span<const std::uint8_t> datagram) override {
    events_.Add("send");
    udp_.Send(to, datagram);
  }
  std::optional<std::size_t> Receive(const TUdpPeer& from, std::span<std::uint8_t> buffer,
                                     std::chrono::milliseconds timeout) override {
    return udp_.Receive(from, buffer, timeout);
  }
  void Cancel() override { udp_.Cancel(); }

 private:
  PosixUdpTransport udp_;
  TEvents& events_;
};

// A client of the NTS server whose certificate is in `trustFile`; plain
// exchanges, were any made, would reach chronyd's NTP port too.
struct TClient {
  explicit TClient(const std::string& trustFile)
      : Sntp(std::make_unique<PosixUdpTransport>(), Clock, Zone) {
    Sntp.Host = kServerName;
    Sntp.Port = kNtpPort;
    Sntp.ReceiveTimeout = 500ms;
    Sntp.Nts().KePort = kKePort;
    Sntp.Nts().Options().Trust = TNtsTrust::File(trustFile);
  }
  test::FakeClock Clock;
  test::FakeTimeZone Zone{test::CentralEurope(TZoneState::Standard)};
  TIdSNTP Sntp;
};

struct TServer {
  test::ScratchDir Dir;
  test::TTestCertificate Good;
  test::TTestCertificate Stranger;
  std::unique_ptr<test::NtsChrony> Chrony;
};

std::unique_ptr<TServer> StartServer() {
  auto s = std::make_unique<TServer>();
  const std::optional<std::string> chronyd = FindChronyd();
  if (!chronyd || !test::BringLoopbackUp()) return nullptr;
  s->Good = test::MakeCertificate(s->Dir.Path(), "good", kServerName, kServerAddress);
  s->Stranger = test::MakeCertificate(s->Dir.Path(), "stranger", kServerName, kServerAddress);
  if (s->Good.Cert.empty() || s->Stranger.Cert.empty()) return nullptr;
  s->Chrony =
      std::make_unique<test::NtsChrony>(*chronyd, s->Good, kServerAddress, kKePort, kNtpPort);
  if (!s->Chrony->WaitReady()) return nullptr;
  return s;
}

[[maybe_unused]] const bool kChild = test::RegisterChildTest(
    "SntpNtsChild", "BothExchangesProtectedAndNoFallBack", kChildMarker, [] {
      const std::unique_ptr<TServer> server = StartServer();
      ASSERT_TRUE(server) << "chronyd or openssl could not start";

      {
        const auto before = server->Chrony->Stats();
        TClient client(server->Good.Cert);
        ASSERT_TRUE(client.Sntp.SyncTime()) << server->Chrony->Log();
        EXPECT_TRUE(client.Sntp.LastExchange().Nts);
        EXPECT_TRUE(client.Sntp.LastExchange().Authenticated);
        EXPECT_EQ(client.Clock.Writes().size(), 1u);
        EXPECT_NE(client.Sntp.DateTime(), 0.0);
        EXPECT_TRUE(client.Sntp.LastExchange().Authenticated);
        const auto after = server->Chrony->Stats();
        EXPECT_EQ(after.KeAccepted - before.KeAccepted, 1) << "the second reuses the cookies";
        EXPECT_EQ(after.Authenticated - before.Authenticated, 2);
        EXPECT_EQ(after.NtpReceived - before.NtpReceived, 2);
      }
      {
        // The request is stamped once the keys are agreed: the key
        // establishment (TCP and TLS round trips) is no part of the trip, and
        // does not pull the offset by half its length.
        TEvents events;
        test::FakeClock real;
        LoggingClock clock(real, events);
        const test::FakeTimeZone zone(test::CentralEurope(TZoneState::Standard));
        TIdSNTP sntp(std::make_unique<LoggingUdp>(events), clock, zone);
        sntp.Host = kServerName;
        sntp.Nts().KePort = kKePort;
        sntp.Nts().Options().Trust = TNtsTrust::File(server->Good.Cert);
        ASSERT_NE(sntp.DateTime(), 0.0);
        const std::vector<std::string> seen = events.Seen();
        const auto at = [&](const std::string& what) {
          return std::find(seen.begin(), seen.end(), what) - seen.begin();
        };
        const std::string keLookup = "resolve " + std::to_string(kKePort);
        EXPECT_LT(at(keLookup), at("send")) << testing::PrintToString(seen);
        // The last reading of the clock before the request went (its
        // transmit stamp) comes after the key establishment began.
        std::ptrdiff_t lastStamp = -1;
        for (std::ptrdiff_t i = 0; i < at("send"); ++i)
          if (seen[i] == "now") lastStamp = i;
        EXPECT_GT(lastStamp, at(keLookup)) << testing::PrintToString(seen);
      }
      {
        // The certificate refused: the exchange fails, and no plain request
        // goes out in its stead, though one would have been answered.
        const auto before = server->Chrony->Stats();
        TClient client(server->Stranger.Cert);
        EXPECT_FALSE(client.Sntp.SyncTime());
        EXPECT_EQ(client.Sntp.DateTime(), 0.0);
        const TSntpExchange& last = client.Sntp.LastExchange();
        EXPECT_EQ(last.Reply, TSntpReply::NtsRefused);
        EXPECT_EQ(last.NtsFailure, TNtsFailure::CertificateUntrusted);
        EXPECT_FALSE(last.Authenticated);
        EXPECT_TRUE(client.Clock.Writes().empty());
        EXPECT_EQ(server->Chrony->Stats().NtpReceived - before.NtpReceived, 0);
      }
      {
        // Nobody on the NTS port.
        TClient client(server->Good.Cert);
        client.Sntp.Nts().KePort = 4460;
        EXPECT_FALSE(client.Sntp.SyncTime());
        EXPECT_EQ(client.Sntp.LastExchange().NtsFailure, TNtsFailure::NoAnswer);
        EXPECT_TRUE(client.Clock.Writes().empty());
      }
    });

TEST(SntpNts, AgainstRealServerInPrivateNamespace) {
  if (!FindChronyd()) TALVIK_PREREQUISITE_MISSING() << "chronyd not found (scripts/deps.sh test)";
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (util-linux) or openssl is missing";
  }
  std::ostringstream hosts;
  hosts << kServerAddress << " " << kServerName << "\n";
  const test::TCommandResult r =
      test::RunWithPrivateResolver("files", "SntpNtsChild.*", kChildMarker, hosts.str());
  if (r.Output.find("SntpNtsChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("[       OK ] SntpNtsChild.BothExchangesProtectedAndNoFallBack"),
            std::string::npos)
      << r.Output;
}

}  // namespace
}  // namespace talvik
