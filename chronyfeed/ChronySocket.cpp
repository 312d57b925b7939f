#include "chronyfeed/ChronySocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talvik {

TChronySocket::TChronySocket(std::string path) : path_(std::move(path)) {}

TChronySocket::~TChronySocket() {
  if (fd_ >= 0) close(fd_);
}

TChronyFeedState TChronySocket::Send(const TSockSample& sample) {
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  // A path that does not fit is no socket chronyd could have made.
  if (path_.empty() || path_.size() >= sizeof to.sun_path) return TChronyFeedState::NoSocket;
  std::memcpy(to.sun_path, path_.data(), path_.size());
  if (fd_ < 0) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return TChronyFeedState::Failed;
  }
  const ssize_t sent = sendto(fd_, &sample, sizeof sample, MSG_DONTWAIT | MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent == static_cast<ssize_t>(sizeof sample)) return TChronyFeedState::Sent;
  switch (sent < 0 ? errno : 0) {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
    case ENOTSOCK:
      return TChronyFeedState::NoSocket;
    case EACCES:
    case EPERM:
      return TChronyFeedState::Refused;
    default:
      return TChronyFeedState::Failed;
  }
}

const char* ChronySocketPath() { return TALVIK_CHRONY_SOCKET; }

}  // namespace talvik
