// libFuzzer target: the NTS parsers fed what a server or anyone on the path
// may send. The first input byte chooses what the rest is: 0, the records of
// a key-establishment answer; 1, an NTP reply datagram read for a fixed
// request identifier and key; 2, the plain text of a reply's authenticator,
// sealed here under that key behind a header and the identifier, so that
// the reading of the sealed fields is reached too. Neither may do anything
// but return; a usable answer holds 1 to 8 cookies, a reply gives cookies
// only when it authenticates, and never more than 8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "nts/NtsAead.h"
#include "nts/NtsExtensionFields.h"
#include "nts/NtsKeRecords.h"

namespace {

using namespace talvik;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "NTS check failed: %s\n", what);
  std::abort();
}

const TNtsUniqueId kId{0x11, 0x22, 0x33};
const TNtsKey kKey{0x44, 0x55};

void Append16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// A server header, the identifier, and an authenticator sealing `plain`.
std::vector<std::uint8_t> SealedReply(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> packet(kNtpHeaderSize, 0);
  packet[0] = 0x24;
  packet[1] = 1;
  Append16(packet, 0x0104);
  Append16(packet, 4 + kId.size());
  packet.insert(packet.end(), kId.begin(), kId.end());
  const TNtsNonce nonce{};
  const std::vector<std::uint8_t> sealed = NtsSeal(kKey, nonce, packet, plain);
  const std::size_t padded = (sealed.size() + 3) & ~std::size_t{3};
  Append16(packet, 0x0404);
  Append16(packet, 4 + 4 + nonce.size() + padded);
  Append16(packet, nonce.size());
  Append16(packet, sealed.size());
  packet.insert(packet.end(), nonce.begin(), nonce.end());
  packet.insert(packet.end(), sealed.begin(), sealed.end());
  packet.resize(packet.size() + padded - sealed.size(), 0);
  return packet;
}

void CheckReply(std::span<const std::uint8_t> datagram) {
  const TNtsReply reply = ParseNtsReply(datagram, kId, kKey);
  Check(reply.Cookies.size() <= kNtsMaxCookies, "at most 8 cookies from a reply");
  Check(reply.Verdict == TNtsReplyVerdict::Authentic || reply.Cookies.empty(),
        "cookies only from an authentic reply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const TNtsKeParse parse = ParseNtsKeAnswer(rest);
      Check(parse.Answer.Cookies.size() <= kNtsMaxCookies, "at most 8 cookies from an answer");
      if (parse.Complete && parse.Refusal == TNtsKeRefusal::None)
        Check(!parse.Answer.Cookies.empty(), "a usable answer holds a cookie");
      if (rest.size() >= kNtsKeMaxAnswer) Check(parse.Complete, "no wait past the largest answer");
      break;
    }
    case 1:
      CheckReply(rest);
      break;
    case 2: {
      const std::vector<std::uint8_t> reply = SealedReply(rest);
      // Sealed under the key it is read with: it authenticates exactly when
      // its plain text is well-formed fields.
      const TNtsReply parsed = ParseNtsReply(reply, kId, kKey);
      Check(parsed.Verdict == TNtsReplyVerdict::Authentic ||
                parsed.Verdict == TNtsReplyVerdict::NotAuthentic,
            "a reply sealed under the key is read as one");
      CheckReply(reply);
      break;
    }
  }
  return 0;
}
