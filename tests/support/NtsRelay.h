#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace talvik::test {

// A UDP relay between an NTS client and its time server, on a path the
// test controls: it listens on `address`:`port` and passes each request to
// `serverAddress`:`port`, and each reply back, or tampers with them.
class NtsRelay {
 public:
  enum class TMode {
    Pass,                // both ways unchanged
    AlterAuthenticator,  // one byte of the reply's sealed authenticator flipped
    OtherIdentifier,     // one byte of the reply's unique identifier changed
    Nak,                 // answers each request itself with a kiss-o'-death "NTSN"
  };

  NtsRelay(const std::string& address, const std::string& serverAddress, std::uint16_t port);
  ~NtsRelay();
  NtsRelay(const NtsRelay&) = delete;
  NtsRelay& operator=(const NtsRelay&) = delete;

  bool Started() const { return clientSide_ >= 0 && serverSide_ >= 0; }
  // What it does with the next requests; `times` of them (then Pass), or
  // all of them with -1.
  void SetMode(TMode mode, int times = -1);
  int Requests() const { return requests_; }

 private:
  void Run();

  int clientSide_ = -1;
  int serverSide_ = -1;
  std::atomic<TMode> mode_{TMode::Pass};
  std::atomic<int> times_{-1};
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace talvik::test
