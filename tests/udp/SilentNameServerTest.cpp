#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Errors.h"
#include "support/Prerequisite.h"
#include "support/PrivateNetwork.h"
#include "support/SelfExec.h"
#include "udp/PosixUdpTransport.h"

namespace talvik {
namespace {

using namespace std::chrono_literals;

// Name lookups leave this machine: these run only in a network and mount
// namespace of the test's own, whose resolver asks 127.0.0.1, where the
// test's name server takes every query and answers none.
constexpr char kChildMarker[] = "TALVIK_SILENT_DNS_CHILD";
constexpr auto kPatience = 60s;

std::string FileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A name server on 127.0.0.1:53 that reads every query and drops it,
// keeping the queries it saw.
class SilentNameServer {
 public:
  SilentNameServer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      error_ = std::string("cannot bind 127.0.0.1:53: ") + std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { Drop(); });
  }
  ~SilentNameServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  const std::string& Error() const { return error_; }
  // Waits until a query that names `label` came; false when none did.
  bool WaitQueryFor(const std::string& label) {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, kPatience, [&] {
      return std::any_of(queries_.begin(), queries_.end(),
                         [&](const std::string& q) { return q.find(label) != std::string::npos; });
    });
  }

 private:
  void Drop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char query[512];
      const ssize_t n = ::recv(fd_, query, sizeof query, 0);
      if (n <= 0) continue;
      {
        std::lock_guard lock(mutex_);
        queries_.emplace_back(query, static_cast<std::size_t>(n));
      }
      seen_.notify_all();
    }
  }

  int fd_ = -1;
  std::string error_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::string> queries_;
  std::thread thread_;
};

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESocketError& e) {
    return e.what();
  }
  return "no error raised";
}

[[maybe_unused]] const bool kChildRegistered = test::RegisterChildTest(
    "SilentNameServerChild", "LookupsEndByTheirBoundOrWhenCancelled", kChildMarker, [] {
      const char* parentNs = std::getenv(test::kParentNetNsVariable);
      ASSERT_TRUE(parentNs != nullptr && test::NetNamespaceId() != parentNs)
          << "CHILD-NOT-ISOLATED: still in the machine's network namespace, not resolving";
      ASSERT_EQ(FileText("/etc/resolv.conf"), "nameserver 127.0.0.1\n")
          << "CHILD-NOT-ISOLATED: the resolver does not ask the test's name server";
      ASSERT_TRUE(test::BringLoopbackUp()) << "the namespace's loopback stays down";
      SilentNameServer dns;
      ASSERT_EQ(dns.Error(), "");

      {
        SCOPED_TRACE("the name server never answers");
        PosixUdpTransport udp;
        EXPECT_EQ(ErrorOf([&] { udp.Resolve("talvik-silent.test", 123); }),
                  "Erreur de socket n° " + std::to_string(ETIMEDOUT) +
                      "\nLe serveur de noms ne répond pas.");
        // It was asked: the failure is its silence.
        EXPECT_TRUE(dns.WaitQueryFor("talvik-silent"));
        std::printf("CHILD-LOOKUP-BOUNDED\n");
      }
      {
        SCOPED_TRACE("cancelled while it waits for the name server");
        PosixUdpTransport udp;
        udp.LookupTimeout = 600s;
        std::string error;
        std::thread lookup(
            [&] { error = ErrorOf([&] { udp.Resolve("talvik-cancelled.test", 123); }); });
        const bool asked = dns.WaitQueryFor("talvik-cancelled");
        udp.Cancel();
        lookup.join();
        EXPECT_TRUE(asked);
        EXPECT_EQ(error,
                  "Erreur de socket n° " + std::to_string(ECANCELED) + "\nOpération annulée.");
        std::printf("CHILD-LOOKUP-CANCELLED\n");
      }
    });

TEST(SilentNameServer, LookupsEndByTheirBoundOrWhenCancelled) {
  if (access("/usr/bin/unshare", X_OK) != 0) {
    TALVIK_PREREQUISITE_MISSING() << "unshare (package util-linux) is missing";
  }
  const test::TCommandResult r =
      test::RunWithPrivateResolver("files dns", "SilentNameServerChild.*", kChildMarker);
  if (r.Output.find("SilentNameServerChild") == std::string::npos) {
    TALVIK_PREREQUISITE_MISSING() << "private namespaces not permitted here:\n" << r.Output;
  }
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-LOOKUP-BOUNDED"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("CHILD-LOOKUP-CANCELLED"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace talvik
