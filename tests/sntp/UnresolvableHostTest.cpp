/*
 * Checks that a host name that cannot be resolved ends in an ESocketError with the host-not-found
 * text. The parent test runs the registered child test in private namespaces, and the child
 * verifies its isolation before it resolves anything. The two communicate through the child's
 * output, where one marker line per host tells the parent which lookups raised the error.
 */
#include <gtest/gtest.h>
#include <netdb.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "common/Errors.h"
#include "sntp/IdSNTP.h"
#include "support/FakeClock.h"
#include "support/FakeTimeZone.h"
#include "support/Prerequisite.h"
#include "support/PrivateNetwork.h"
#include "support/SelfExec.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

// Name lookups leave this machine: an unknown name is only ever looked up in
// a network and mount namespace of the test's own, where the hosts file
// is the only source.
constexpr char kChildMarker[] = "TALVIK_RESOLVE_CHILD";
constexpr char kUnknownHost[] = "talvik-no-such-host.invalid";

// A file that cannot be opened gives an empty string, so the comparison with the expected resolver
// setting fails and nothing is looked up.
std::string FileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs only inside the namespaces set up below.
[[maybe_unused]] const bool kChildRegistered =
    test::RegisterChildTest("UnresolvableHostChild", "RaisesHostNotFound", kChildMarker, [] {
      // A failed ASSERT returns from the lambda, so the lookups below run only when both checks
      // pass. An unset variable counts as not isolated.
      const char* parentNs = std::getenv(test::kParentNetNsVariable);
      ASSERT_TRUE(parentNs != nullptr && test::NetNamespaceId() != parentNs)
          << "CHILD-NOT-ISOLATED: still in the machine's network namespace, not resolving";
      ASSERT_EQ(FileText("/etc/nsswitch.conf"), "hosts: files\n")
          << "CHILD-NOT-ISOLATED: the resolver is not limited to the hosts file";

      test::FakeClock clock;
      const test::FakeTimeZone zone(test::CentralEurope(TZoneState::Standard));
      TIdSNTP client(std::make_unique<PosixUdpTransport>(), clock, zone);
      for (const char* host : {kUnknownHost, ""}) {
        SCOPED_TRACE(host);
        client.Host = host;
        try {
          client.DateTime();
          ADD_FAILURE() << "no error raised";
        } catch (const ESocketError& e) {
          EXPECT_EQ(e.what(),
                    "Erreur de socket n° " + std::to_string(EAI_NONAME) + "\nHôte non trouvé.");
          std::printf("CHILD-HOST-NOT-FOUND [%s]\n", host);
        }
      }
    });

TEST(UnresolvableHost, RaisesHostNotFoundInPrivateNamespace) {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const test::TCommandResult r =
      test::RunWithPrivateResolver("files", "UnresolvableHostChild.*", kChildMarker);
  // If the child test's name is absent from the output, the child never started; that is put down
  // to the namespaces being denied, not to a failed lookup.
  if (r.Output.find("UnresolvableHostChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  // A run that matched no test could also exit with 0, so the markers are what show that both
  // lookups reached the handler.
  const std::string unknownFound = "CHILD-HOST-NOT-FOUND [" + std::string(kUnknownHost) + "]";
  EXPECT_NE(r.Output.find(unknownFound), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-HOST-NOT-FOUND []"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik
