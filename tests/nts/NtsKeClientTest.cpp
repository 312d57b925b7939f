// The key establishment against a TLS server of the test's own on loopback,
// which writes its answer as it likes: one byte a record.
#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "nts/NtsKeClient.h"
#include "support/NtsChrony.h"
#include "support/Prerequisite.h"
#include "support/ScratchDir.h"

namespace talvik {
namespace {

const char kName[] = "ke.test";

// A usable answer: NTPv4, AES-SIV-CMAC-256, one cookie, the end.
const std::vector<std::uint8_t> kAnswer = {0x80, 1, 0, 2, 0, 0,         // next protocol: NTPv4
                                           0,    4, 0, 2, 0, 15,        // AEAD: AES-SIV-CMAC-256
                                           0,    5, 0, 4, 1, 2,  3, 4,  // a cookie
                                           0x80, 0, 0, 0};              // end of message

// Accepts one connection on `listener`, shakes hands as an NTS-KE server
// (TLS 1.3, ALPN ntske/1), reads the request and sends `kAnswer` a byte a
// record.
void ServeOneByteRecords(int listener, const test::TTestCertificate& certificate) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>("ntske/1")), 7};
  if (gnutls_certificate_allocate_credentials(&credentials) == 0 &&
      gnutls_certificate_set_x509_key_file(credentials, certificate.Cert.c_str(),
                                           certificate.Key.c_str(), GNUTLS_X509_FMT_PEM) == 0 &&
      gnutls_init(&session, GNUTLS_SERVER) == 0 &&
      gnutls_priority_set_direct(session, "NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr) == 0 &&
      gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials) == 0 &&
      gnutls_alpn_set_protocols(session, &alpn, 1, 0) == 0) {
    gnutls_transport_set_int(session, fd);
    int r;
    do r = gnutls_handshake(session);
    while (r < 0 && gnutls_error_is_fatal(r) == 0);
    std::uint8_t request[512];
    if (r == 0 && gnutls_record_recv(session, request, sizeof request) > 0) {
      for (const std::uint8_t byte : kAnswer)
        if (gnutls_record_send(session, &byte, 1) != 1) break;
      gnutls_bye(session, GNUTLS_SHUT_WR);
    }
  }
  if (session) gnutls_deinit(session);
  if (credentials) gnutls_certificate_free_credentials(credentials);
  ::close(fd);
}

TEST(NtsKeClient, AnAnswerInRecordsOfOneByteIsReadWhole) {
  const test::ScratchDir dir;
  const test::TTestCertificate certificate =
      test::MakeCertificate(dir.Path(), "server", kName, "127.0.0.1");
  if (certificate.Cert.empty())
    TALVIK_PREREQUISITE_MISSING() << "openssl could not make a certificate";

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::thread server([&] { ServeOneByteRecords(listener, certificate); });

  TNtsKeOptions options;
  options.Trust = TNtsTrust::File(certificate.Cert);
  options.ClockSynchronised = [] { return true; };
  // Far above what loopback needs, even under a sanitizer on a busy machine.
  options.Timeout = std::chrono::seconds(20);
  TNtsKeClient client(std::move(options));
  const TNtsKeOutcome outcome =
      client.Establish(kName, TUdpPeer{address.sin_addr.s_addr, address.sin_port});
  server.join();
  ::close(listener);

  EXPECT_EQ(outcome.Failure, TNtsFailure::None);
  ASSERT_EQ(outcome.Session.Cookies.size(), 1u);
  EXPECT_EQ(outcome.Session.Cookies[0], (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace talvik
