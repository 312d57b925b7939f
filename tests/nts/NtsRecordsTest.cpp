// The key-establishment records and the NTS extension fields, read and
// written without a network.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "nts/NtsAead.h"
#include "nts/NtsExtensionFields.h"
#include "nts/NtsKeRecords.h"

namespace talvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Record(std::uint16_t type, const Bytes& body, bool critical = false) {
  Bytes r = {static_cast<std::uint8_t>((type >> 8) | (critical ? 0x80 : 0)),
             static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(body.size() >> 8),
             static_cast<std::uint8_t>(body.size())};
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kProtocol = Record(1, {0, 0}, true);
const Bytes kAead = Record(4, {0, 15});
const Bytes kCookie = Record(5, {1, 2, 3, 4});
const Bytes kEnd = Record(0, {}, true);

TEST(NtsKeRecords, RequestAsksNtpV4WithAesSivCmac256) {
  EXPECT_EQ(NtsKeRequest(), Join({kProtocol, Record(4, {0, 15}), kEnd}));
}

// Empty records of an unknown type, not critical, without end.
Bytes Endless() {
  Bytes out;
  while (out.size() < kNtsKeMaxAnswer) out = Join({out, Record(0x1234, {})});
  return out;
}

struct TAnswerCase {
  const char* Name;
  Bytes Answer;
  bool Complete;
  TNtsKeRefusal Refusal;
};

TEST(NtsKeRecords, AnswersReadRecordByRecord) {
  const TAnswerCase cases[] = {
      {"usable", Join({kProtocol, kAead, kCookie, kEnd}), true, TNtsKeRefusal::None},
      {"cut before its end", Join({kProtocol, kAead, kCookie}), false, TNtsKeRefusal::None},
      {"cut inside a record", Join({kProtocol, kAead, Bytes{0, 5, 0, 9, 1}}), false,
       TNtsKeRefusal::None},
      {"error record", Join({Record(2, {0, 1}, true), kEnd}), true, TNtsKeRefusal::ServerError},
      {"warning record", Join({kProtocol, Record(3, {0, 7}, true), kEnd}), true,
       TNtsKeRefusal::Warning},
      {"unknown critical record", Join({kProtocol, Record(0x1234, {}, true), kEnd}), true,
       TNtsKeRefusal::UnknownCritical},
      {"unknown record, not critical", Join({kProtocol, kAead, Record(0x1234, {9}), kCookie, kEnd}),
       true, TNtsKeRefusal::None},
      {"no protocol offered", Join({Record(1, {}, true), kAead, kCookie, kEnd}), true,
       TNtsKeRefusal::NoProtocol},
      {"another protocol", Join({Record(1, {0, 1}, true), kAead, kCookie, kEnd}), true,
       TNtsKeRefusal::NoProtocol},
      {"protocol record missing", Join({kAead, kCookie, kEnd}), true, TNtsKeRefusal::NoProtocol},
      {"another AEAD", Join({kProtocol, Record(4, {0, 16}), kCookie, kEnd}), true,
       TNtsKeRefusal::NoAead},
      {"protocol twice", Join({kProtocol, kProtocol, kAead, kCookie, kEnd}), true,
       TNtsKeRefusal::Malformed},
      {"no cookie", Join({kProtocol, kAead, kEnd}), true, TNtsKeRefusal::NoCookie},
      {"port of 3 bytes", Join({kProtocol, kAead, kCookie, Record(7, {1, 2, 3}), kEnd}), true,
       TNtsKeRefusal::Malformed},
      {"server name with a blank", Join({kProtocol, kAead, kCookie, Record(6, {'a', ' '}), kEnd}),
       true, TNtsKeRefusal::Malformed},
      {"end of message with a body", Join({kProtocol, kAead, kCookie, Record(0, {0}, true)}), true,
       TNtsKeRefusal::Malformed},
      {"endless", Endless(), true, TNtsKeRefusal::TooLong},
  };
  for (const TAnswerCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TNtsKeParse parse = ParseNtsKeAnswer(c.Answer);
    EXPECT_EQ(parse.Complete, c.Complete);
    EXPECT_EQ(parse.Refusal, c.Refusal);
  }
}

TEST(NtsKeRecords, ServerPortAndAtMostEightCookiesKept) {
  Bytes answer =
      Join({kProtocol, kAead, Record(6, {'n', 't', 'p', '.', 'x'}), Record(7, {0x04, 0x63})});
  for (std::uint8_t i = 0; i < 10; ++i) answer = Join({answer, Record(5, {i, i, i, i})});
  answer = Join({answer, kEnd});
  const TNtsKeParse parse = ParseNtsKeAnswer(answer);
  ASSERT_EQ(parse.Refusal, TNtsKeRefusal::None);
  EXPECT_EQ(parse.Answer.Server, "ntp.x");
  EXPECT_EQ(parse.Answer.Port, 1123);
  ASSERT_EQ(parse.Answer.Cookies.size(), kNtsMaxCookies);
  EXPECT_EQ(parse.Answer.Cookies[7], (Bytes{7, 7, 7, 7}));
}

// An extension field: its length counts its own header.
Bytes Field(std::uint16_t type, const Bytes& body) {
  Bytes padded = body;
  padded.resize((body.size() + 3) & ~std::size_t{3}, 0);
  Bytes f = Record(type, padded);
  f[2] = static_cast<std::uint8_t>((padded.size() + 4) >> 8);
  f[3] = static_cast<std::uint8_t>(padded.size() + 4);
  return f;
}

// A reply as a server makes it: its identifier, then an authenticator that
// seals `cookies` under `s2c`.
Bytes ServerReply(const TNtsUniqueId& id, const TNtsKey& s2c, const std::vector<Bytes>& cookies) {
  Bytes packet(kNtpHeaderSize, 0);
  packet[0] = 0x24;
  packet[1] = 1;
  packet = Join({packet, Field(0x0104, Bytes(id.begin(), id.end()))});
  Bytes plain;
  for (const Bytes& c : cookies) plain = Join({plain, Field(0x0204, c)});
  const TNtsNonce nonce{9};
  const Bytes sealed = NtsSeal(s2c, nonce, packet, plain);
  Bytes body = {0, 16, static_cast<std::uint8_t>(sealed.size() >> 8),
                static_cast<std::uint8_t>(sealed.size())};
  body = Join({body, Bytes(nonce.begin(), nonce.end()), sealed});
  return Join({packet, Field(0x0404, body)});
}

TEST(NtsExtensionFields, RequestCarriesIdentifierCookiePlaceholdersAndAuthenticator) {
  std::array<std::uint8_t, kNtpHeaderSize> header{0x23};
  const TNtsUniqueId id{1, 2, 3};
  const TNtsKey c2s{5};
  const TNtsNonce nonce{7};
  const Bytes cookie(40, 0xAB);
  const Bytes request = NtsRequestPacket(header, id, cookie, 2, c2s, nonce);
  // 48 + identifier (36) + cookie (44) + 2 placeholders (44 each) +
  // authenticator (4 + 4 + 16 + 16).
  ASSERT_EQ(request.size(), 48u + 36 + 44 * 3 + 40);
  EXPECT_EQ(request[48], 0x01);
  EXPECT_EQ(request[49], 0x04);
  EXPECT_EQ(Bytes(request.begin() + 88, request.begin() + 128), cookie);
  EXPECT_EQ(request[128 + 1], 0x04);  // a placeholder, type 0x0304
  EXPECT_EQ(request[128], 0x03);
  // The authenticator seals nothing, over everything before it.
  const std::size_t auth = request.size() - 40;
  const Bytes sealed(request.begin() + auth + 24, request.end());
  EXPECT_TRUE(NtsOpen(c2s, nonce, std::span(request).first(auth), sealed).has_value());
  EXPECT_FALSE(NtsOpen(TNtsKey{6}, nonce, std::span(request).first(auth), sealed).has_value());
}

TEST(NtsExtensionFields, RepliesReadByIdentifierAndAuthenticator) {
  const TNtsUniqueId id{4, 4, 4};
  const TNtsKey s2c{8};
  const Bytes good = ServerReply(id, s2c, {Bytes(8, 1), Bytes(8, 2)});
  const TNtsReply reply = ParseNtsReply(good, id, s2c);
  ASSERT_EQ(reply.Verdict, TNtsReplyVerdict::Authentic);
  EXPECT_EQ(reply.Cookies, (std::vector<Bytes>{Bytes(8, 1), Bytes(8, 2)}));

  Bytes headerAltered = good;
  headerAltered[40] ^= 1;  // the transmit stamp, covered by the authenticator
  Bytes sealAltered = good;
  sealAltered[good.size() - 1] ^= 1;
  Bytes nak(kNtpHeaderSize, 0);
  nak[12] = 'N', nak[13] = 'T', nak[14] = 'S', nak[15] = 'N';
  nak = Join({nak, Field(0x0104, Bytes(id.begin(), id.end()))});
  Bytes cut = good;
  cut.resize(good.size() - 2);
  struct TCase {
    const char* Name;
    Bytes Packet;
    TNtsUniqueId Id;
    TNtsKey Key;
    TNtsReplyVerdict Verdict;
  } cases[] = {
      {"another identifier", good, TNtsUniqueId{5}, s2c, TNtsReplyVerdict::OtherRequest},
      {"another key", good, id, TNtsKey{9}, TNtsReplyVerdict::NotAuthentic},
      {"header altered", headerAltered, id, s2c, TNtsReplyVerdict::NotAuthentic},
      {"seal altered", sealAltered, id, s2c, TNtsReplyVerdict::NotAuthentic},
      {"NTSN kiss", nak, id, s2c, TNtsReplyVerdict::Nak},
      {"NTSN kiss for another request", nak, TNtsUniqueId{5}, s2c, TNtsReplyVerdict::OtherRequest},
      {"cut short", cut, id, s2c, TNtsReplyVerdict::Malformed},
      {"header only", Bytes(48, 0), id, s2c, TNtsReplyVerdict::OtherRequest},
      {"shorter than a header", Bytes(47, 0), id, s2c, TNtsReplyVerdict::Malformed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ParseNtsReply(c.Packet, c.Id, c.Key).Verdict, c.Verdict);
  }
}

}  // namespace
}  // namespace talvik
