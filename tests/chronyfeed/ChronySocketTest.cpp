#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "chronyfeed/ChronyFeed.h"
#include "chronyfeed/ChronySocket.h"
#include "support/ScratchDir.h"

namespace talvik {
namespace {

using namespace std::chrono;

// A Unix datagram socket at `path`, standing where chronyd makes its own.
class FakeChronySocket {
 public:
  explicit FakeChronySocket(std::string path) : path_(std::move(path)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path_.c_str(), sizeof sa.sun_path - 1);
    unlink(path_.c_str());
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  }
  ~FakeChronySocket() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool Bound() const { return bound_; }
  // The samples waiting, taken.
  std::vector<TSockSample> Take() {
    std::vector<TSockSample> got;
    TSockSample s{};
    while (recv(fd_, &s, sizeof s, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof s))
      got.push_back(s);
    return got;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TSockSample AnySample() {
  const auto now = system_clock::now();
  return MakeSockSample(now, now - milliseconds(100));
}

// chronyd not set up, then started, stopped and started again (a new socket
// at the same path): the sample after each change finds it as it is.
TEST(ChronySocketTest, EachSampleFindsTheSocketAsItIsNow) {
  const test::ScratchDir dir;
  const std::string path = dir.Path() + "/gps.sock";
  TChronySocket socket(path);
  EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::NoSocket);
  {
    FakeChronySocket chronyd(path);
    ASSERT_TRUE(chronyd.Bound());
    EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::Sent);
    EXPECT_EQ(chronyd.Take().size(), 1u);
  }
  EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::NoSocket);
  {
    FakeChronySocket chronyd(path);
    ASSERT_TRUE(chronyd.Bound());
    EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::Sent);
    const std::vector<TSockSample> got = chronyd.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].magic, kSockSampleMagic);
  }
}

// A chronyd killed leaves its socket file behind, read by nobody.
TEST(ChronySocketTest, SocketLeftByAChronydGoneIsNoSocket) {
  const test::ScratchDir dir;
  const std::string path = dir.Path() + "/gps.sock";
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa), 0);
  close(fd);
  TChronySocket socket(path);
  EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::NoSocket);
}

// chronyd's socket as it makes it (srwxr-xr-x, its owner's): any other user
// is refused. As root, the sender runs as nobody in a child; otherwise the
// socket is made unwritable for its owner too.
TEST(ChronySocketTest, SenderWithoutTheRightIsRefused) {
  const test::ScratchDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string path = dir.Path() + "/gps.sock";
  FakeChronySocket chronyd(path);
  ASSERT_TRUE(chronyd.Bound());
  ASSERT_EQ(chmod(path.c_str(), geteuid() == 0 ? 0755 : 0555), 0);
  if (geteuid() != 0) {
    TChronySocket socket(path);
    EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::Refused);
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    TChronySocket socket(path);
    _exit(static_cast<int>(socket.Send(AnySample())));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(TChronyFeedState::Refused));
  EXPECT_TRUE(chronyd.Take().empty());
}

// A chronyd that reads nothing (stopped, or busy): its queue fills and the
// feed goes on without waiting, each sample one failed call.
TEST(ChronySocketTest, AFullQueueNeverHoldsTheSenderUp) {
  const test::ScratchDir dir;
  const std::string path = dir.Path() + "/gps.sock";
  FakeChronySocket chronyd(path);
  ASSERT_TRUE(chronyd.Bound());
  TChronySocket socket(path);
  int sent = 0;
  TChronyFeedState last = TChronyFeedState::Idle;
  for (int i = 0; i < 1000; ++i) {
    last = socket.Send(AnySample());
    if (last == TChronyFeedState::Sent) ++sent;
  }
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, 1000);
  EXPECT_EQ(last, TChronyFeedState::Failed);
  EXPECT_EQ(chronyd.Take().size(), static_cast<std::size_t>(sent));
  EXPECT_EQ(socket.Send(AnySample()), TChronyFeedState::Sent);
}

TNmeaFrame Frame(TNmeaSentence kind, std::string data, seconds since) {
  TNmeaFrame f;
  f.Kind = kind;
  f.Data = std::move(data);
  f.ArrivedSteady = steady_clock::time_point{since + milliseconds(100)};
  f.ArrivedSystem = system_clock::now();
  return f;
}

// The feed: samples only while the link is open, one per cycle; its state
// told on each change only, not for each sample.
TEST(ChronyFeedTest, SamplesWhileOpenAndTellsChangesOnly) {
  const test::ScratchDir dir;
  const std::string path = dir.Path() + "/gps.sock";
  TChronyFeed feed(path);
  std::vector<TChronyFeedState> told;
  feed.OnStateChanged = [&](TChronyFeedState s) { told.push_back(s); };
  auto cycle = [&](int c) {
    char t[8];
    std::snprintf(t, sizeof t, "1200%02d", c);
    feed.Sentence(Frame(TNmeaSentence::GPRMC,
                        std::string("$GPRMC,") + t + ",A,4807.038,N,01131.000,E,0,0,140326,,",
                        seconds(c)));
  };
  cycle(0);
  cycle(1);  // closed: nothing
  feed.Open(9600);
  cycle(2);  // the opening's first cycle: its start unseen
  cycle(3);  // no socket yet
  FakeChronySocket chronyd(path);
  ASSERT_TRUE(chronyd.Bound());
  for (int c = 4; c < 8; ++c) cycle(c);
  EXPECT_EQ(chronyd.Take().size(), 4u);
  EXPECT_EQ(feed.SamplesSent(), 4u);
  feed.Close();
  cycle(8);
  cycle(9);
  EXPECT_TRUE(chronyd.Take().empty());
  EXPECT_EQ(told, (std::vector<TChronyFeedState>{TChronyFeedState::NoSocket, TChronyFeedState::Sent,
                                                 TChronyFeedState::Idle}));
}

// The path the program is built with.
TEST(ChronySocketTest, BuiltInPath) { EXPECT_EQ(std::string(ChronySocketPath()).front(), '/'); }

}  // namespace
}  // namespace talvik
