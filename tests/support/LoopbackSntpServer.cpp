#include "support/LoopbackSntpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace talvik::test {

namespace {

constexpr std::uint32_t kNtpToUnixSeconds = 2'208'988'800u;

void Put32(std::array<std::uint8_t, 48>& p, std::size_t at, std::uint32_t v) {
  p[at] = static_cast<std::uint8_t>(v >> 24);
  p[at + 1] = static_cast<std::uint8_t>(v >> 16);
  p[at + 2] = static_cast<std::uint8_t>(v >> 8);
  p[at + 3] = static_cast<std::uint8_t>(v);
}

void PutStamp(std::array<std::uint8_t, 48>& p, std::size_t at, double unixSeconds) {
  const double whole = std::floor(unixSeconds);
  Put32(p, at, static_cast<std::uint32_t>(static_cast<std::int64_t>(whole) + kNtpToUnixSeconds));
  Put32(p, at + 4, static_cast<std::uint32_t>((unixSeconds - whole) * 4294967296.0));
}

double RealUnixSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

LoopbackSntpServer::LoopbackSntpServer(const std::string& address, double offsetSeconds,
                                       double holdSeconds, std::vector<Reply> script)
    : offsetSeconds_(offsetSeconds), holdSeconds_(holdSeconds), script_(std::move(script)) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(123);
  ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    error_ = "cannot bind " + address + ":123: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd;
  thread_ = std::thread([this] { Serve(); });
}

LoopbackSntpServer::~LoopbackSntpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void LoopbackSntpServer::Serve() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    std::array<std::uint8_t, 48> packet{};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd_, packet.data(), packet.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 48) continue;
    const int index = requests_++;
    const Reply reply =
        script_.empty() ? Reply::Good : script_[std::min<std::size_t>(index, script_.size() - 1)];
    const double now = RealUnixSeconds() + offsetSeconds_;
    std::array<std::uint8_t, 48> answer{};
    answer[0] = 0x1C;  // leap 0, version 3, mode 4 (server)
    answer[1] = reply == Reply::Good ? 2 : 0;
    std::memcpy(&answer[24], &packet[40], 8);  // originate: the client's transmit time
    PutStamp(answer, 16, now);                 // reference
    PutStamp(answer, 32, now);                 // receive
    // The hold is a real one: a server that claims to have held a request
    // longer than the whole trip took is refused.
    std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds_));
    PutStamp(answer, 40, now + holdSeconds_);  // transmit
    ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  }
}

}  // namespace talvik::test
