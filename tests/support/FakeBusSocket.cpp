#include "support/FakeBusSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace talvik::test {

FakeBusSocket::FakeBusSocket(const std::string& path, std::string script, std::size_t piece)
    : script_(std::move(script)), piece_(piece == 0 ? script_.size() : piece) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (listener_ < 0 || ::pipe2(stop_, O_CLOEXEC) != 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0)
    return;
  thread_ = std::thread([this] { Serve(); });
}

FakeBusSocket::~FakeBusSocket() {
  if (stop_[1] >= 0) ::close(stop_[1]);  // ends the thread's waits
  if (thread_.joinable()) thread_.join();
  if (stop_[0] >= 0) ::close(stop_[0]);
  for (const int fd : held_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

// Reads until `part` is among the bytes heard; false when the connection or
// the object ends first.
bool FakeBusSocket::ReadUntil(int fd, std::string& heard, const std::string& part) const {
  while (heard.find(part) == std::string::npos) {
    pollfd in[2] = {{stop_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    if (::poll(in, 2, -1) < 0 || in[0].revents != 0) return false;
    char bytes[512];
    const ssize_t got = ::recv(fd, bytes, sizeof bytes, 0);
    if (got <= 0) return false;
    heard.append(bytes, static_cast<std::size_t>(got));
  }
  return true;
}

void FakeBusSocket::Serve() {
  const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
  for (;;) {
    pollfd wait[2] = {{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (::poll(wait, 2, -1) < 0 || wait[0].revents != 0) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    held_.push_back(fd);
    std::string heard;
    if (!ReadUntil(fd, heard, "AUTH") || !ReadUntil(fd, heard, "\r\n") ||
        ::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ok.size()))
      continue;
    ++answered_;
    if (script_.empty() || !ReadUntil(fd, heard, "GetAll")) continue;
    for (std::size_t at = 0; at < script_.size(); at += piece_) {
      if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::size_t count = std::min(piece_, script_.size() - at);
      if (::send(fd, script_.data() + at, count, MSG_NOSIGNAL) != static_cast<ssize_t>(count))
        break;
    }
  }
}

}  // namespace talvik::test
