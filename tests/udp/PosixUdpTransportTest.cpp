#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <functional>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "udp/PosixUdpTransport.h"
#include "udp/SocketErrorText.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;

// A plain datagram socket on a loopback address, the far side of the tests.
class Peer {
 public:
  explicit Peer(const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    inet_pton(AF_INET, address, &sa.sin_addr);
    bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
    self_ = {sa.sin_addr.s_addr, sa.sin_port};
  }
  ~Peer() { close(fd_); }

  TUdpPeer Address() const { return self_; }

  // Waits for the transport's first datagram and remembers where it came from.
  void LearnClient() {
    std::array<std::uint8_t, 64> scrap{};
    socklen_t length = sizeof client_;
    recvfrom(fd_, scrap.data(), scrap.size(), 0, reinterpret_cast<sockaddr*>(&client_), &length);
  }
  void SendToClient(std::vector<std::uint8_t> bytes, const sockaddr_in& to) const {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  void SendToClient(std::vector<std::uint8_t> bytes) const { SendToClient(bytes, client_); }
  const sockaddr_in& Client() const { return client_; }

 private:
  int fd_ = -1;
  TUdpPeer self_;
  sockaddr_in client_{};
};

// A transport that has sent one datagram to `server`, which knows its address.
void Introduce(PosixUdpTransport& udp, Peer& server) {
  const std::uint8_t hello[] = {1};
  udp.Send(server.Address(), hello);
  server.LearnClient();
}

TEST(PosixUdpTransport, ResolvesDottedAddressWithoutLookup) {
  PosixUdpTransport udp;
  const TUdpPeer p = udp.Resolve("127.0.0.5", 123);
  EXPECT_EQ(p.Address, inet_addr("127.0.0.5"));
  EXPECT_EQ(p.Port, htons(123));
}

TEST(PosixUdpTransport, TakesOnlyTheServersDatagram) {
  PosixUdpTransport udp;
  Peer server;
  Peer other("127.0.0.2");
  Introduce(udp, server);
  other.SendToClient({9, 9, 9}, server.Client());
  server.SendToClient({1, 2});
  std::array<std::uint8_t, 48> buffer{};
  EXPECT_EQ(udp.Receive(server.Address(), buffer, 1s), std::optional<std::size_t>(2));
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
}

TEST(PosixUdpTransport, DiscardPendingDropsQueuedDatagrams) {
  PosixUdpTransport udp;
  Peer server;
  Introduce(udp, server);
  for (std::uint8_t i = 0; i < 3; ++i) server.SendToClient({i});
  udp.DiscardPending();
  std::array<std::uint8_t, 48> buffer{};
  EXPECT_EQ(udp.Receive(server.Address(), buffer, 50ms), std::nullopt);
  server.SendToClient({7});
  EXPECT_EQ(udp.Receive(server.Address(), buffer, 1s), std::optional<std::size_t>(1));
  EXPECT_EQ(buffer[0], 7);
}

TEST(PosixUdpTransport, OthersDoNotStretchTheTimeOut) {
  PosixUdpTransport udp;
  Peer server;
  Peer other("127.0.0.2");
  Introduce(udp, server);
  std::atomic<bool> done = false;
  std::thread chatter([&] {
    while (!done) {
      other.SendToClient({5}, server.Client());
      std::this_thread::sleep_for(20ms);
    }
  });
  std::array<std::uint8_t, 48> buffer{};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(udp.Receive(server.Address(), buffer, 200ms), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  chatter.join();
  // Datagrams from others keep coming for as long as the wait lasts: a wait
  // that each of them restarted would never end.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 5s);
}

TEST(PosixUdpTransport, OversizedDatagramRaises) {
  PosixUdpTransport udp;
  Peer server;
  Introduce(udp, server);
  server.SendToClient({1, 2, 3, 4, 5});
  std::array<std::uint8_t, 4> buffer{};
  try {
    udp.Receive(server.Address(), buffer, 1s);
    FAIL() << "no error raised";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Code(), EMSGSIZE);
    EXPECT_EQ(e.what(), "Erreur de socket n° " + std::to_string(EMSGSIZE) + "\nMessage trop long.");
  }
}

// What a cancelled transport raises, whatever the call.
void ExpectCancelled(const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no error raised";
  } catch (const ESocketError& e) {
    EXPECT_EQ(e.Code(), ECANCELED);
    EXPECT_EQ(e.what(),
              "Erreur de socket n° " + std::to_string(ECANCELED) + "\nOpération annulée.");
  }
}

// Every call of a cancelled transport ends at once with the error.
void ExpectEveryCallCancelled(PosixUdpTransport& udp, const Peer& server) {
  std::array<std::uint8_t, 48> buffer{};
  const std::uint8_t hello[] = {1};
  for (const auto& [name, call] :
       std::initializer_list<std::pair<const char*, std::function<void()>>>{
           {"receive", [&] { udp.Receive(server.Address(), buffer, 600s); }},
           {"send", [&] { udp.Send(server.Address(), hello); }},
           {"discard", [&] { udp.DiscardPending(); }},
           {"resolve a dotted address", [&] { udp.Resolve("127.0.0.5", 123); }},
           {"resolve a name", [&] { udp.Resolve("localhost", 123); }},
       }) {
    SCOPED_TRACE(name);
    ExpectCancelled(call);
  }
}

// The window closes while the client waits for its reply: the wait ends at
// once, whatever time it had left, and so does every later call.
TEST(PosixUdpTransport, CancelEndsTheWaitInProgressAndEveryLaterCall) {
  PosixUdpTransport udp;
  Peer server;
  Introduce(udp, server);
  std::thread waiter([&] {
    std::array<std::uint8_t, 48> buffer{};
    const std::uint8_t request[] = {2};
    udp.Send(server.Address(), request);
    ExpectCancelled([&] { udp.Receive(server.Address(), buffer, 600s); });
  });
  // The request seen, the waiter is on its way into its wait (or in it).
  server.LearnClient();
  std::this_thread::sleep_for(20ms);
  udp.Cancel();
  waiter.join();
  ExpectEveryCallCancelled(udp, server);
}

// Cancelled before it ever waited, as a window closed before its first
// exchange.
TEST(PosixUdpTransport, CancelBeforeAnyUse) {
  PosixUdpTransport udp;
  Peer server;
  udp.Cancel();
  ExpectEveryCallCancelled(udp, server);
}

TEST(SocketErrorText, FrenchDescriptions) {
  EXPECT_EQ(ResolverErrorText(EAI_NONAME), "Hôte non trouvé.");
  EXPECT_EQ(ResolverErrorText(EAI_NODATA), "Hôte non trouvé.");
  EXPECT_EQ(SocketErrnoText(EMSGSIZE), "Message trop long.");
  EXPECT_EQ(SocketErrnoText(ENETUNREACH), "Réseau inaccessible.");
  EXPECT_EQ(SocketErrnoText(ECANCELED), "Opération annulée.");
  EXPECT_EQ(SocketErrnoText(12345), "Erreur de socket inconnue.");
}

}  // namespace
}  // namespace talvik
