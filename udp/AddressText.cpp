#include <arpa/inet.h>

#include "udp/UdpTransport.h"

namespace talvik {

std::string AddressText(const TUdpPeer& peer) {
  if (peer.Address == 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  in_addr address{};
  address.s_addr = peer.Address;
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : std::string();
}

}  // namespace talvik
