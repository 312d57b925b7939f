#include "support/SilentListener.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvik::test {

SilentListener::SilentListener(const std::string& address, std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  sa.sin_port = htons(port);
  listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
               listen(fd_, 4) == 0;
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace talvik::test
