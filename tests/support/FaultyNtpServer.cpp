/*
 * Answers UDP requests from a single thread that waits for a request, asks the responder what to
 * send and sends each datagram when it is due. Each wait also watches the stop flag, so the
 * destructor can end the thread even in the middle of a long delay.
 */
#include "support/FaultyNtpServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace talvik::test {
namespace {

int LoopbackSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // The port stays 0, so bind picks a free one; the constructor reads it back with getsockname.
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  return fd;
}

}  // namespace

FaultyNtpServer::FaultyNtpServer(TResponder responder) : responder_(std::move(responder)) {
  fd_ = LoopbackSocket();
  otherFd_ = LoopbackSocket();
  sockaddr_in sa{};
  socklen_t length = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &length);
  port_ = ntohs(sa.sin_port);
  // Started last, because Run uses both sockets at once.
  thread_ = std::thread([this] { Run(); });
}

FaultyNtpServer::~FaultyNtpServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  // The join comes before the sockets are closed, as the thread may still be using them.
  thread_.join();
  ::close(fd_);
  ::close(otherFd_);
}

bool FaultyNtpServer::SleepUntil(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  // wait_until returns the predicate's value, so a time already reached makes this a plain check
  // of the stop flag.
  return !stopped_.wait_until(lock, until, [&] { return stop_; });
}

void FaultyNtpServer::Run() {
  for (std::size_t index = 0;; ++index) {
    TNtpPacket request;
    sockaddr_in client{};
    for (;;) {
      if (!SleepUntil(std::chrono::steady_clock::now())) return;
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit bounds how long a stop goes unnoticed while no request comes.
      if (::poll(&p, 1, 20) <= 0) continue;
      socklen_t length = sizeof client;
      if (::recvfrom(fd_, request.Bytes.data(), request.Bytes.size(), 0,
                     reinterpret_cast<sockaddr*>(&client), &length) >= 0) {
        break;
      }
    }
    const auto arrived = std::chrono::steady_clock::now();
    for (const TOutgoing& out : responder_(request, index)) {
      // Delays count from the arrival, not from the previous datagram: 0 ms and 50 ms are sent 50
      // ms apart, not added up.
      if (!SleepUntil(arrived + out.After)) return;
      ::sendto(out.FromOtherPort ? otherFd_ : fd_, out.Bytes.data(), out.Bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }
  }
}

}  // namespace talvik::test
