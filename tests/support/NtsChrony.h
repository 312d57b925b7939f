#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "support/ScratchDir.h"

namespace talvik::test {

// A self-signed certificate and its key, made with openssl for `name` and
// the address `address` (subject alternative names). The certificate file
// doubles as a trust file that trusts it alone.
struct TTestCertificate {
  std::string Cert;
  std::string Key;
};
// Empty paths when openssl failed. `expired`: valid only in 2020.
TTestCertificate MakeCertificate(const std::string& dir, const std::string& stem,
                                 const std::string& name, const std::string& address,
                                 bool expired = false);

// Debian's chronyd as an NTS server on `address`, -x (it never touches the
// clock), with its own certificate: key establishment on TCP `kePort`, NTP
// on UDP `ntpPort`, both named to clients in its answers (a port other
// than 123) and, with `ntpServer`, that address as the NTP server instead
// of its own. Stopped, by its own PID, with the object.
class NtsChrony {
 public:
  NtsChrony(const std::string& chronyd, const TTestCertificate& certificate,
            const std::string& address, std::uint16_t kePort, std::uint16_t ntpPort,
            const std::string& ntpServer = {});
  ~NtsChrony();
  NtsChrony(const NtsChrony&) = delete;
  NtsChrony& operator=(const NtsChrony&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits (up to a few seconds) until the key-establishment port accepts.
  bool WaitReady() const;
  std::string Log() const;

  // From chronyc's serverstats: -1 when it could not be read.
  struct TStats {
    long NtpReceived = -1;
    long KeAccepted = -1;
    long Authenticated = -1;
  };
  TStats Stats() const;

 private:
  ScratchDir dir_;
  std::string chronyd_;
  std::string address_;
  std::uint16_t kePort_;
  pid_t pid_ = -1;
};

}  // namespace talvik::test
