// The NTS client against Debian's chronyd serving NTS, in a network and
// mount namespace of the test's own whose hosts file names the server, with
// a certificate made for the test and a trust file that holds it alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "common/Errors.h"
#include "nts/NtsClient.h"
#include "support/Chronyd.h"
#include "support/NtsChrony.h"
#include "support/NtsRelay.h"
#include "support/Prerequisite.h"
#include "support/PrivateNetwork.h"
#include "support/ScratchDir.h"
#include "support/SelfExec.h"
#include "support/SilentListener.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;
using test::NtsRelay;

constexpr char kChildMarker[] = "TALVIK_NTS_CHRONY_CHILD";
constexpr char kServerName[] = "ptbtime1.ptb.de";
constexpr char kServerAddress[] = "127.0.0.1";
// Where the key establishment sends the client for the time: the relay.
constexpr char kRelayAddress[] = "127.0.0.2";
constexpr char kOtherName[] = "other-name.test";  // the server's address, not its certificate's
constexpr char kExpiredName[] = "expired.test";
constexpr char kExpiredAddress[] = "127.0.0.3";
constexpr std::uint16_t kKePort = 4461;
constexpr std::uint16_t kNtpPort = 1123;

std::optional<std::string> FindChronyd() { return test::FindChronyd(TALVIK_SOURCE_DIR); }

// The servers of the child process, started at the first case that needs
// them: one with a good certificate behind the relay, one whose certificate
// expired.
struct TServers {
  test::ScratchDir Dir;
  test::TTestCertificate Good;
  test::TTestCertificate Stranger;  // trusted by nobody's trust file
  test::TTestCertificate Expired;
  std::unique_ptr<test::NtsChrony> Chrony;
  std::unique_ptr<test::NtsChrony> ExpiredChrony;
  std::unique_ptr<NtsRelay> Relay;
};

TServers& Servers() {
  // Destroyed at the child's exit, which stops both servers.
  static const std::unique_ptr<TServers> servers = [] {
    auto s = std::make_unique<TServers>();
    const std::optional<std::string> chronyd = FindChronyd();
    if (!chronyd || !test::BringLoopbackUp()) return s;
    s->Good = test::MakeCertificate(s->Dir.Path(), "good", kServerName, kServerAddress);
    s->Stranger = test::MakeCertificate(s->Dir.Path(), "stranger", kServerName, kServerAddress);
    s->Expired = test::MakeCertificate(s->Dir.Path(), "expired", kExpiredName, kExpiredAddress,
                                       /*expired=*/true);
    s->Chrony = std::make_unique<test::NtsChrony>(*chronyd, s->Good, kServerAddress, kKePort,
                                                  kNtpPort, kRelayAddress);
    s->ExpiredChrony =
        std::make_unique<test::NtsChrony>(*chronyd, s->Expired, kExpiredAddress, kKePort, kNtpPort);
    s->Relay = std::make_unique<NtsRelay>(kRelayAddress, kServerAddress, kNtpPort);
    s->Chrony->WaitReady();
    s->ExpiredChrony->WaitReady();
    return s;
  }();
  return *servers;
}

// A client header: version 4, client mode, a transmit stamp of its own.
std::array<std::uint8_t, 48> Request(std::uint8_t mark) {
  std::array<std::uint8_t, 48> h{};
  h[0] = 0x23;
  for (int i = 40; i < 48; ++i) h[i] = static_cast<std::uint8_t>(mark + i);
  return h;
}

// A client that trusts `trustFile` alone, asking on kKePort.
struct TClient {
  explicit TClient(const std::string& trustFile) : Nts(Udp, {TNtsTrust::File(trustFile)}) {
    Nts.KePort = kKePort;
  }
  TNtsFailure Ask(const std::string& host, std::uint8_t mark = 1) {
    const auto request = Request(mark);
    return Nts.Exchange(host, request, nullptr, Reply, 500ms);
  }
  PosixUdpTransport Udp;
  TNtsClient Nts;
  std::array<std::uint8_t, 48> Reply{};
};

#define TALVIK_NEED_SERVERS()                                                         \
  TServers& servers = Servers();                                                      \
  ASSERT_TRUE(servers.Chrony&& servers.Chrony->Started() && servers.Relay->Started()) \
      << "chronyd, openssl or the relay could not start";                             \
  ASSERT_FALSE(servers.Good.Cert.empty()) << "openssl made no certificate"

[[maybe_unused]] const bool kAuthenticated = test::RegisterChildTest(
    "NtsChronyChild", "AuthenticatedTwiceWithOneKeyEstablishment", kChildMarker, [] {
      TALVIK_NEED_SERVERS();
      const auto before = servers.Chrony->Stats();
      const int relayed = servers.Relay->Requests();
      TClient client(servers.Good.Cert);
      for (std::uint8_t mark : {1, 2}) {
        SCOPED_TRACE(mark);
        ASSERT_EQ(client.Ask(kServerName, mark), TNtsFailure::None) << servers.Chrony->Log();
        EXPECT_EQ(client.Reply[1], 1) << "stratum of chronyd's local clock";
        EXPECT_EQ(0, std::memcmp(&client.Reply[24], &Request(mark)[40], 8))
            << "the originate stamp echoes this request's transmit stamp";
        EXPECT_EQ(client.Nts.CookiesLeft(), 8u) << "each reply refills the cookies";
      }
      const auto after = servers.Chrony->Stats();
      EXPECT_EQ(after.KeAccepted - before.KeAccepted, 1) << "the second request reuses cookies";
      EXPECT_EQ(after.Authenticated - before.Authenticated, 2);
      // The client was told only the name and the key-establishment port:
      // the server and port records sent it through the relay.
      EXPECT_EQ(servers.Relay->Requests() - relayed, 2);
    });

struct TRelayCase {
  const char* Name;
  NtsRelay::TMode Mode;
  int Times;
  TNtsFailure Expected;
  long KeyEstablishments;
};

[[maybe_unused]] const bool kRelay = test::RegisterChildTest(
    "NtsChronyChild", "TamperedRepliesRefusedWithTheirCause", kChildMarker, [] {
      TALVIK_NEED_SERVERS();
      const TRelayCase cases[] = {
          {"authenticator altered", NtsRelay::TMode::AlterAuthenticator, -1,
           TNtsFailure::NotAuthentic, 1},
          {"another identifier", NtsRelay::TMode::OtherIdentifier, -1, TNtsFailure::OtherRequest,
           1},
          {"NTSN every time: new keys once", NtsRelay::TMode::Nak, -1, TNtsFailure::CookieRefused,
           2},
          {"NTSN once: new keys, then the time", NtsRelay::TMode::Nak, 1, TNtsFailure::None, 2},
      };
      for (const TRelayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        servers.Relay->SetMode(c.Mode, c.Times);
        const auto before = servers.Chrony->Stats();
        TClient client(servers.Good.Cert);
        EXPECT_EQ(client.Ask(kServerName), c.Expected);
        EXPECT_EQ(servers.Chrony->Stats().KeAccepted - before.KeAccepted, c.KeyEstablishments);
        servers.Relay->SetMode(NtsRelay::TMode::Pass);
      }
    });

// Which trust store a case's client reads.
enum class TTrust { Good, Stranger, Expired, System };

struct TKeCase {
  const char* Name;
  const char* Host;
  TTrust Trust;
  std::uint16_t Port;
  bool ClockSynchronised;
  TNtsFailure Expected;
};

[[maybe_unused]] const bool kKeRefusals =
    test::RegisterChildTest("NtsChronyChild", "KeyEstablishmentRefusals", kChildMarker, [] {
      TALVIK_NEED_SERVERS();
      ASSERT_FALSE(servers.Expired.Cert.empty()) << "openssl made no expired certificate";
      const TKeCase cases[] = {
          {"certificate nobody trusts", kServerName, TTrust::Stranger, kKePort, true,
           TNtsFailure::CertificateUntrusted},
          {"self-signed, against the system's store", kServerName, TTrust::System, kKePort, true,
           TNtsFailure::CertificateUntrusted},
          {"certificate for another name", kOtherName, TTrust::Good, kKePort, true,
           TNtsFailure::CertificateName},
          {"nobody on the NTS port", kServerName, TTrust::Good, 4460, true, TNtsFailure::NoAnswer},
          {"expired, clock synchronised", kExpiredName, TTrust::Expired, kKePort, true,
           TNtsFailure::CertificateDates},
          {"expired, clock not synchronised", kExpiredName, TTrust::Expired, kKePort, false,
           TNtsFailure::None},
      };
      for (const TKeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClient client(c.Trust == TTrust::Expired    ? servers.Expired.Cert
                       : c.Trust == TTrust::Stranger ? servers.Stranger.Cert
                                                     : servers.Good.Cert);
        if (c.Trust == TTrust::System) client.Nts.Options().Trust = TNtsTrust::System();
        client.Nts.KePort = c.Port;
        const bool synchronised = c.ClockSynchronised;
        client.Nts.Options().ClockSynchronised = [synchronised] { return synchronised; };
        EXPECT_EQ(client.Ask(c.Host), c.Expected);
      }
    });

constexpr std::uint16_t kSilentPort = 4462;

[[maybe_unused]] const bool kSilent =
    test::RegisterChildTest("NtsChronyChild", "SilentServerTimesOutAndCancels", kChildMarker, [] {
      TALVIK_NEED_SERVERS();
      const test::SilentListener silent(kServerAddress, kSilentPort);
      ASSERT_TRUE(silent.Listening());
      TClient client(servers.Good.Cert);
      client.Nts.KePort = kSilentPort;
      client.Nts.Options().Timeout = 300ms;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(client.Ask(kServerName), TNtsFailure::NoAnswer);
      EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

      // Cancelled from another thread, the default 3 s wait ends at once.
      TClient waiting(servers.Good.Cert);
      waiting.Nts.KePort = kSilentPort;
      std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        waiting.Nts.Cancel();
      });
      const auto cancelStart = std::chrono::steady_clock::now();
      try {
        waiting.Ask(kServerName);
        ADD_FAILURE() << "no error raised";
      } catch (const ESocketError& e) {
        EXPECT_EQ(e.Code(), ECANCELED);
      }
      canceller.join();
      EXPECT_LT(std::chrono::steady_clock::now() - cancelStart, 2500ms);
    });

TEST(NtsChrony, AgainstRealServerInPrivateNamespace) {
  if (!FindChronyd()) TALVIK_PREREQUISITE_MISSING() << "chronyd not found (scripts/deps.sh test)";
  if (access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/openssl", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (util-linux) or openssl is missing";
  }
  std::ostringstream hosts;
  hosts << kServerAddress << " " << kServerName << "\n"
        << kServerAddress << " " << kOtherName << "\n"
        << kExpiredAddress << " " << kExpiredName << "\n";
  const test::TCommandResult r =
      test::RunWithPrivateResolver("files", "NtsChronyChild.*", kChildMarker, hosts.str());
  if (r.Output.find("NtsChronyChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  for (const char* name :
       {"AuthenticatedTwiceWithOneKeyEstablishment", "TamperedRepliesRefusedWithTheirCause",
        "KeyEstablishmentRefusals", "SilentServerTimesOutAndCancels"}) {
    EXPECT_NE(r.Output.find(std::string("[       OK ] NtsChronyChild.") + name), std::string::npos)
        << name << "\n"
        << r.Output;
  }
}

}  // namespace
}  // namespace talvik
