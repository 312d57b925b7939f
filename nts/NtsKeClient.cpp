#include "nts/NtsKeClient.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/Errors.h"
#include "nts/NtsKeRecords.h"
#include "udp/SocketErrorText.h"

namespace talvik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAlpn[] = "ntske/1";
constexpr char kExporterLabel[] = "EXPORTER-network-time-security";
// TLS 1.3 only; the rest as the library's defaults.
constexpr char kPriorities[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
// A wait that ran out, told apart from the library's codes (negative and
// small) and from a count of bytes sent or received (a record may hold one).
constexpr int kTimedOut = std::numeric_limits<int>::min();

// A descriptor closed however the establishment ends.
class TSocket {
 public:
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The library's session and credentials, released however it ends.
class TTlsSession {
 public:
  TTlsSession() {
    if (gnutls_certificate_allocate_credentials(&credentials_) < 0 ||
        gnutls_init(&session_, GNUTLS_CLIENT | GNUTLS_NONBLOCK) < 0)
      throw EPlatformError("Bibliothèque TLS indisponible.");
  }
  ~TTlsSession() {
    if (session_) gnutls_deinit(session_);
    if (credentials_) gnutls_certificate_free_credentials(credentials_);
  }
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;
  gnutls_session_t Session() const { return session_; }
  gnutls_certificate_credentials_t Credentials() const { return credentials_; }

 private:
  gnutls_certificate_credentials_t credentials_ = nullptr;
  gnutls_session_t session_ = nullptr;
};

int NewStreamSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) RaiseSocketErrno(errno);
  // The request follows the handshake's last flight in a write of its own:
  // held back until that flight is acknowledged (Nagle's rule, against the
  // server's delayed acknowledgement), it would wait some 40 ms.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Connects `fd` to `server` before `deadline`; false when nobody accepted in
// time or the connection was refused.
bool Connect(int fd, const TUdpPeer& server, int cancelFd, Clock::time_point deadline) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = server.Address;
  sa.sin_port = server.Port;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!WaitReady(fd, POLLOUT, cancelFd, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  return true;
}

// Runs `step` (a library call on the non-blocking session) until it no
// longer asks to wait: its result, or kTimedOut past `deadline`.
template <typename Step>
int Drive(gnutls_session_t session, int fd, int cancelFd, Clock::time_point deadline, Step step) {
  for (;;) {
    const int r = step();
    if (r != GNUTLS_E_AGAIN && r != GNUTLS_E_INTERRUPTED) return r;
    const short events = gnutls_record_get_direction(session) == 1 ? POLLOUT : POLLIN;
    if (!WaitReady(fd, events, cancelFd, deadline)) return kTimedOut;
  }
}

// Why the library refused the server's certificate. Its dates count alone
// only when nothing else is wrong with it.
TNtsFailure CertificateFailure(unsigned status) {
  constexpr unsigned kDates = GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED;
  const unsigned wrong = status & ~(GNUTLS_CERT_INVALID | kDates | GNUTLS_CERT_UNEXPECTED_OWNER);
  if (wrong != 0) return TNtsFailure::CertificateUntrusted;
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) return TNtsFailure::CertificateName;
  if (status & kDates) return TNtsFailure::CertificateDates;
  return TNtsFailure::CertificateUntrusted;
}

// A dotted address is named to the server by no SNI: that is for host names.
bool IsNumericAddress(const std::string& name) {
  in_addr a{};
  return ::inet_pton(AF_INET, name.c_str(), &a) == 1;
}

void SetUp(const TTlsSession& tls, const std::string& name, const TNtsKeOptions& options, int fd) {
  gnutls_session_t s = tls.Session();
  options.Trust.LoadInto(tls.Credentials());
  unsigned flags = 0;
  if (!options.ClockSynchronised())
    flags |= GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
  gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(kAlpn)),
                      static_cast<unsigned>(std::strlen(kAlpn))};
  if (gnutls_priority_set_direct(s, kPriorities, nullptr) < 0 ||
      gnutls_credentials_set(s, GNUTLS_CRD_CERTIFICATE, tls.Credentials()) < 0 ||
      gnutls_alpn_set_protocols(s, &alpn, 1, GNUTLS_ALPN_MANDATORY) < 0 ||
      (!IsNumericAddress(name) &&
       gnutls_server_name_set(s, GNUTLS_NAME_DNS, name.data(), name.size()) < 0))
    throw EPlatformError("Bibliothèque TLS indisponible.");
  gnutls_session_set_verify_cert(s, name.c_str(), flags);
  gnutls_transport_set_int(s, fd);
}

bool AlpnAgreed(gnutls_session_t s) {
  gnutls_datum_t chosen{};
  return gnutls_alpn_get_selected_protocol(s, &chosen) == 0 && chosen.size == std::strlen(kAlpn) &&
         std::memcmp(chosen.data, kAlpn, chosen.size) == 0;
}

// The key for one direction: protocol NTPv4 (0), AEAD 15, then 0 from
// client to server or 1 from server to client.
bool ExportKey(gnutls_session_t s, std::uint8_t direction, TNtsKey& key) {
  const char context[5] = {0, 0, 0, 15, static_cast<char>(direction)};
  return gnutls_prf_rfc5705(s, std::strlen(kExporterLabel), kExporterLabel, sizeof context, context,
                            key.size(), reinterpret_cast<char*>(key.data())) == 0;
}

}  // namespace

TNtsKeOutcome TNtsKeClient::Establish(const std::string& name, const TUdpPeer& server) {
  const int cancelFd = cancel_.Fd();
  const Clock::time_point deadline = Clock::now() + options_.Timeout;
  TNtsKeOutcome outcome;
  const TSocket socket(NewStreamSocket());
  const int fd = socket.Get();
  if (!Connect(fd, server, cancelFd, deadline)) {
    outcome.Failure = TNtsFailure::NoAnswer;
    return outcome;
  }
  const TTlsSession tls;
  gnutls_session_t s = tls.Session();
  SetUp(tls, name, options_, fd);

  const int shaken = Drive(s, fd, cancelFd, deadline, [&] { return gnutls_handshake(s); });
  if (shaken == kTimedOut) {
    outcome.Failure = TNtsFailure::NoAnswer;
    return outcome;
  }
  if (shaken == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
    outcome.Failure = CertificateFailure(gnutls_session_get_verify_cert_status(s));
    return outcome;
  }
  if (shaken < 0 || !AlpnAgreed(s)) {
    outcome.Failure = TNtsFailure::Refused;
    return outcome;
  }

  const std::vector<std::uint8_t> request = NtsKeRequest();
  std::size_t sent = 0;
  while (sent < request.size()) {
    const int n = Drive(s, fd, cancelFd, deadline, [&] {
      return static_cast<int>(gnutls_record_send(s, request.data() + sent, request.size() - sent));
    });
    if (n <= 0 || n == kTimedOut) {
      outcome.Failure = n == kTimedOut ? TNtsFailure::NoAnswer : TNtsFailure::Refused;
      return outcome;
    }
    sent += static_cast<std::size_t>(n);
  }

  std::vector<std::uint8_t> answer;
  TNtsKeParse parse;
  while (!parse.Complete) {
    std::uint8_t chunk[4096];
    const int n = Drive(s, fd, cancelFd, deadline, [&] {
      return static_cast<int>(gnutls_record_recv(s, chunk, sizeof chunk));
    });
    if (n == kTimedOut || n <= 0) {
      // A server that closes before its end of message refused.
      outcome.Failure = n == kTimedOut ? TNtsFailure::NoAnswer : TNtsFailure::Refused;
      return outcome;
    }
    answer.insert(answer.end(), chunk, chunk + n);
    parse = ParseNtsKeAnswer(answer);
  }
  if (parse.Refusal != TNtsKeRefusal::None || !ExportKey(s, 0, outcome.Session.C2S) ||
      !ExportKey(s, 1, outcome.Session.S2C)) {
    outcome.Failure = TNtsFailure::Refused;
    return outcome;
  }
  // A polite end, not waited for: the server has said all it will.
  gnutls_bye(s, GNUTLS_SHUT_WR);
  outcome.Session.Cookies = std::move(parse.Answer.Cookies);
  outcome.Session.NtpServer = std::move(parse.Answer.Server);
  if (parse.Answer.Port) outcome.Session.NtpPort = *parse.Answer.Port;
  return outcome;
}

}  // namespace talvik
