#include "support/NtsChrony.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/Chronyd.h"
#include "support/SelfExec.h"

namespace talvik::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Accepts(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  sa.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

}  // namespace

TTestCertificate MakeCertificate(const std::string& dir, const std::string& stem,
                                 const std::string& name, const std::string& address,
                                 bool expired) {
  const std::string cert = dir + "/" + stem + ".crt";
  const std::string key = dir + "/" + stem + ".key";
  const std::string san = "subjectAltName=DNS:" + name + ",IP:" + address;
  std::string command;
  if (!expired) {
    command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj /CN=" +
        ShellQuote(name) + " -addext " + ShellQuote(san) + " -keyout " + ShellQuote(key) +
        " -out " + ShellQuote(cert);
  } else {
    // openssl req cannot date a certificate in the past; its small
    // certificate authority can, signing the request with its own key.
    const std::string ca = dir + "/" + stem + "-ca";
    fs::create_directories(ca);
    std::ofstream(ca + "/index.txt");
    std::ofstream(ca + "/openssl.cnf")
        << "[ca]\ndefault_ca=d\n[d]\ndatabase=" << ca << "/index.txt\nnew_certs_dir=" << ca
        << "\nserial=" << ca << "/serial\ndefault_md=sha256\npolicy=p\ncopy_extensions=copy\n"
        << "[p]\ncommonName=supplied\n";
    std::ofstream(ca + "/serial") << "01\n";
    command = "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=" +
              ShellQuote(name) + " -addext " + ShellQuote(san) + " -keyout " + ShellQuote(key) +
              " -out " + ShellQuote(ca + "/req.csr") + " && openssl ca -batch -selfsign -config " +
              ShellQuote(ca + "/openssl.cnf") + " -keyfile " + ShellQuote(key) + " -in " +
              ShellQuote(ca + "/req.csr") + " -startdate 20200101000000Z -enddate 20201231000000Z" +
              " -notext -out " + ShellQuote(cert);
  }
  const TCommandResult r = RunShell(command + " 2>&1");
  if (r.ExitCode != 0) return {};
  return {cert, key};
}

NtsChrony::NtsChrony(const std::string& chronyd, const TTestCertificate& certificate,
                     const std::string& address, std::uint16_t kePort, std::uint16_t ntpPort,
                     const std::string& ntpServer)
    : chronyd_(chronyd), address_(address), kePort_(kePort) {
  const std::string dir = dir_.Path();
  const std::string conf = dir + "/chrony.conf";
  fs::create_directories(dir + "/cmd");
  fs::permissions(dir + "/cmd", fs::perms::owner_all);
  std::ofstream out(conf);
  out << "port " << ntpPort << "\n"
      << "ntsport " << kePort << "\n"
      << "bindaddress " << address << "\n"
      << "allow 127.0.0.0/8\n"
      << "local stratum 1\n"
      << "ntsservercert " << certificate.Cert << "\n"
      << "ntsserverkey " << certificate.Key << "\n"
      << "ntsdumpdir " << dir << "\n"
      << "cmdport 0\n"
      << "bindcmdaddress " << dir << "/cmd/chronyd.sock\n"
      << "pidfile " << dir << "/chronyd.pid\n";
  if (!ntpServer.empty()) out << "ntsntpserver " << ntpServer << "\n";
  out.close();
  pid_ = StartChronyd(chronyd, conf, dir + "/chronyd.log");
}

NtsChrony::~NtsChrony() { StopChronyd(pid_); }

bool NtsChrony::WaitReady() const {
  for (int i = 0; i < 100; ++i) {
    if (Accepts(address_, kePort_)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::string NtsChrony::Log() const {
  std::ifstream in(dir_.Path() + "/chronyd.log");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

NtsChrony::TStats NtsChrony::Stats() const {
  const fs::path chronyd = chronyd_;
  // chronyc beside chronyd: /usr/sbin/chronyd and /usr/bin/chronyc.
  const std::string chronyc = (chronyd.parent_path().parent_path() / "bin" / "chronyc").string();
  const TCommandResult r =
      RunShell(ShellQuote(chronyc) + " -c -h " + ShellQuote(dir_.Path() + "/cmd/chronyd.sock") +
               " serverstats 2>&1");
  TStats stats;
  if (r.ExitCode != 0) return stats;
  std::vector<long> fields;
  std::stringstream line(r.Output);
  for (std::string field; std::getline(line, field, ',');)
    fields.push_back(std::atol(field.c_str()));
  // NTP received, dropped, commands received, dropped, log dropped, NTS-KE
  // accepted, NTS-KE dropped, authenticated NTP, ...
  if (fields.size() < 8) return stats;
  stats.NtpReceived = fields[0];
  stats.KeAccepted = fields[5];
  stats.Authenticated = fields[7];
  return stats;
}

}  // namespace talvik::test
