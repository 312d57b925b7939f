// The SNTP client with a server of the list that offers NTS, against
// Debian's chronyd serving NTS under that name, in a network and mount
// namespace of the test's own: both exchanges of a setting protected, the
// cookies of the first reused by the second, and no fall-back to the plain
// exchange when the protection fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "sntp/IdSNTP.h"
#include "sntp/NtsServers.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/Chronyd.h"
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
  s->Chrony = std::make_unique<test::NtsChrony>(*chronyd, s->Good, kServerAddress, kKePort,
                                                kNtpPort);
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
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.Sntp.SyncTime()) << server->Chrony->Log();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The request is stamped once the keys are agreed: the key
        // establishment (TCP and TLS round trips, most of the call) is no part
        // of the trip, and does not pull the offset by half its length.
        const double delay = client.Sntp.RoundTripDelay() * kSecondsPerDay;
        EXPECT_LT(delay, took / 2) << "delay " << delay << " s of a " << took << " s call";
        EXPECT_LE(std::abs(client.Sntp.AdjustmentTime() * kSecondsPerDay),
                  std::max(delay, 0.0) / 2 + 0.002);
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
