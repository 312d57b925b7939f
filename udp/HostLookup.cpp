#include "udp/HostLookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/Errors.h"
#include "udp/SocketErrorText.h"

namespace talvik {

// Shared by the caller and the lookup's thread; the last one to let go
// frees it, whichever that is.
struct THostLookup::TState {
  std::mutex Mutex;
  int Code = 0;   // getaddrinfo's result
  int Errno = 0;  // errno after it, for EAI_SYSTEM
  in_addr_t Address = 0;
  int ReadyFd = -1;

  ~TState() {
    if (ReadyFd >= 0) ::close(ReadyFd);
  }

  void Look(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    const int error = errno;
    {
      std::lock_guard lock(Mutex);
      Code = code;
      Errno = error;
      if (code == 0)
        Address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    }
    if (found != nullptr) ::freeaddrinfo(found);
    const std::uint64_t one = 1;
    while (::write(ReadyFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
};

THostLookup::THostLookup(const std::string& host) : state_(std::make_shared<TState>()) {
  state_->ReadyFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->ReadyFd < 0) RaiseSocketErrno(errno);
  try {
    std::thread([state = state_, host] { state->Look(host); }).detach();
  } catch (const std::system_error& e) {
    RaiseSocketErrno(e.code().value());
  }
}

THostLookup::~THostLookup() = default;

int THostLookup::ReadyFd() const { return state_->ReadyFd; }

in_addr_t THostLookup::Address() const {
  std::lock_guard lock(state_->Mutex);
  if (state_->Code == EAI_SYSTEM) RaiseSocketErrno(state_->Errno);
  // The resolver's own code is the number shown: glibc's EAI_* values are
  // negative, which keeps them apart from errno numbers.
  if (state_->Code != 0) throw ESocketError(state_->Code, ResolverErrorText(state_->Code));
  return state_->Address;
}

}  // namespace talvik
