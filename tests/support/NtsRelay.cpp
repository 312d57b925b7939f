#include "support/NtsRelay.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace talvik::test {
namespace {

constexpr std::size_t kHeader = 48;
constexpr std::size_t kUniqueIdBodyAt = kHeader + 4;

sockaddr_in Address(const std::string& address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  sa.sin_port = htons(port);
  return sa;
}

int BoundSocket(const sockaddr_in& at) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A kiss-o'-death "NTSN" for `request`: a server header of stratum 0, and
// the request's unique identifier (its first field) unsealed.
std::vector<std::uint8_t> NakFor(const std::vector<std::uint8_t>& request) {
  std::vector<std::uint8_t> nak(kHeader, 0);
  nak[0] = 0x24;  // leap 0, version 4, mode 4
  std::memcpy(&nak[12], "NTSN", 4);
  std::memcpy(&nak[24], &request[40], 8);  // the originate stamp
  if (request.size() >= kHeader + 36)
    nak.insert(nak.end(), request.begin() + kHeader, request.begin() + kHeader + 36);
  return nak;
}

// Flips the first byte of the sealed text in the reply's authenticator
// field; false when there is none.
bool AlterSealedText(std::vector<std::uint8_t>& reply, std::size_t size) {
  std::size_t at = kHeader;
  while (at + 8 <= size) {
    const std::size_t type = reply[at] << 8 | reply[at + 1];
    const std::size_t length = reply[at + 2] << 8 | reply[at + 3];
    if (length < 4) return false;
    if (type == 0x0404) {
      const std::size_t nonce = reply[at + 4] << 8 | reply[at + 5];
      const std::size_t text = at + 8 + ((nonce + 3) & ~std::size_t{3});
      if (text >= size) return false;
      reply[text] ^= 0x01;
      return true;
    }
    at += length;
  }
  return false;
}

}  // namespace

NtsRelay::NtsRelay(const std::string& address, const std::string& serverAddress,
                   std::uint16_t port) {
  clientSide_ = BoundSocket(Address(address, port));
  serverSide_ = BoundSocket(Address(address, 0));
  const sockaddr_in server = Address(serverAddress, port);
  if (serverSide_ >= 0)
    connect(serverSide_, reinterpret_cast<const sockaddr*>(&server), sizeof server);
  if (Started()) thread_ = std::thread([this] { Run(); });
}

NtsRelay::~NtsRelay() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (clientSide_ >= 0) close(clientSide_);
  if (serverSide_ >= 0) close(serverSide_);
}

void NtsRelay::SetMode(TMode mode, int times) {
  times_ = times;
  mode_ = mode;
}

void NtsRelay::Run() {
  sockaddr_in client{};
  std::vector<std::uint8_t> buffer(65536);
  TMode current = TMode::Pass;
  while (!stop_) {
    pollfd p[2] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}};
    if (poll(p, 2, 20) <= 0) continue;
    if (p[0].revents & POLLIN) {
      socklen_t length = sizeof client;
      const ssize_t n = recvfrom(clientSide_, buffer.data(), buffer.size(), 0,
                                 reinterpret_cast<sockaddr*>(&client), &length);
      if (n < static_cast<ssize_t>(kHeader)) continue;
      ++requests_;
      current = mode_;
      if (times_ > 0 && --times_ == 0) mode_ = TMode::Pass;
      const std::vector<std::uint8_t> request(buffer.begin(), buffer.begin() + n);
      if (current == TMode::Nak) {
        const std::vector<std::uint8_t> nak = NakFor(request);
        sendto(clientSide_, nak.data(), nak.size(), 0, reinterpret_cast<const sockaddr*>(&client),
               sizeof client);
        continue;
      }
      send(serverSide_, request.data(), request.size(), 0);
    }
    if (p[1].revents & POLLIN) {
      const ssize_t n = recv(serverSide_, buffer.data(), buffer.size(), 0);
      if (n < static_cast<ssize_t>(kHeader)) continue;
      if (current == TMode::AlterAuthenticator)
        AlterSealedText(buffer, static_cast<std::size_t>(n));
      if (current == TMode::OtherIdentifier && n > static_cast<ssize_t>(kUniqueIdBodyAt))
        buffer[kUniqueIdBodyAt] ^= 0x01;
      sendto(clientSide_, buffer.data(), n, 0, reinterpret_cast<const sockaddr*>(&client),
             sizeof client);
    }
  }
}

}  // namespace talvik::test
