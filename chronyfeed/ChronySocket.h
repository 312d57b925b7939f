#pragma once

#include <string>

#include "chronyfeed/SockSample.h"

namespace talvik {

// What became of the last sample sent towards chronyd's socket.
enum class TChronyFeedState {
  Idle,      // nothing sent yet in this opening of the link
  Sent,      // chronyd took it
  NoSocket,  // no socket at the path, or nobody reading it: chronyd is not
             // set up for the receiver, or not running
  Refused,   // the socket is there but this user may not write to it
  Failed,    // any other error (chronyd's queue full, the system short of
             // something)
};

// A datagram socket of this process from which samples go to the Unix
// datagram socket chronyd created at `path`. Each sample is one sendto that
// never waits: no connection is kept, so a chronyd that started again
// (a new socket at the same path) takes the next sample, and a missing
// socket costs one failed call per sample, with nothing retried.
class TChronySocket {
 public:
  explicit TChronySocket(std::string path);
  ~TChronySocket();
  TChronySocket(const TChronySocket&) = delete;
  TChronySocket& operator=(const TChronySocket&) = delete;

  const std::string& Path() const { return path_; }
  // Sends one sample; what became of it.
  TChronyFeedState Send(const TSockSample& sample);

 private:
  std::string path_;
  int fd_ = -1;
};

// The path of chronyd's socket for the receiver, fixed when the program is
// built.
const char* ChronySocketPath();

}  // namespace talvik
