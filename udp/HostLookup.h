#pragma once

#include <netinet/in.h>

#include <memory>
#include <string>

namespace talvik {

// One IPv4 lookup of a host name (getaddrinfo) on a thread of its own, which
// its caller waits for only as long as it chooses: the resolver cannot be
// interrupted, and its own time-outs (5 s per name server and attempt) are
// longer than anyone should wait. A lookup given up on runs to its end alone
// and frees what it holds.
class THostLookup {
 public:
  // Starts looking `host` up. Raises ESocketError when no thread can start.
  explicit THostLookup(const std::string& host);
  // Gives the lookup up if it has not ended.
  ~THostLookup();
  THostLookup(const THostLookup&) = delete;
  THostLookup& operator=(const THostLookup&) = delete;

  // A descriptor that becomes readable (poll) once the answer is in.
  int ReadyFd() const;
  // The address found, in network byte order, once ReadyFd is readable.
  // Raises the resolver's error as ESocketError.
  in_addr_t Address() const;

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};

}  // namespace talvik
