#include "nts/NtsKeRecords.h"

#include "nts/NetworkOrder.h"

namespace talvik {
namespace {

constexpr std::uint16_t kCriticalBit = 0x8000;

enum TRecordType : std::uint16_t {
  kEndOfMessage = 0,
  kNextProtocol = 1,
  kError = 2,
  kWarning = 3,
  kAead = 4,
  kNewCookie = 5,
  kServer = 6,
  kPort = 7,
};

constexpr std::uint16_t kProtocolNtpV4 = 0;
constexpr std::uint16_t kAeadAesSivCmac256 = 15;
// A host name or an address, as the name service takes it.
constexpr std::size_t kMaxServerName = 253;

void AppendRecord(std::vector<std::uint8_t>& out, std::uint16_t type, bool critical,
                  std::span<const std::uint16_t> body) {
  Append16(out, static_cast<std::uint16_t>(type | (critical ? kCriticalBit : 0)));
  Append16(out, static_cast<std::uint16_t>(body.size() * 2));
  for (std::uint16_t v : body) Append16(out, v);
}

// A body that is one 16-bit value, which must be `wanted`.
TNtsKeRefusal OneValue(std::span<const std::uint8_t> body, std::uint16_t wanted,
                       TNtsKeRefusal otherwise) {
  if (body.size() != 2) return body.empty() ? otherwise : TNtsKeRefusal::Malformed;
  return Read16(body, 0) == wanted ? TNtsKeRefusal::None : otherwise;
}

bool IsHostNameText(std::span<const std::uint8_t> body) {
  if (body.empty() || body.size() > kMaxServerName) return false;
  for (std::uint8_t c : body) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

// The reading of one answer, record by record.
class TAnswerReader {
 public:
  // One record; false when it ends the answer (end of message or refusal).
  bool Take(std::uint16_t typeWord, std::span<const std::uint8_t> body) {
    const bool critical = (typeWord & kCriticalBit) != 0;
    const std::uint16_t type = typeWord & ~kCriticalBit;
    switch (type) {
      case kEndOfMessage:
        return Finish(body.empty() ? Missing() : TNtsKeRefusal::Malformed);
      case kNextProtocol:
        if (seenProtocol_) return Finish(TNtsKeRefusal::Malformed);
        seenProtocol_ = true;
        return Go(OneValue(body, kProtocolNtpV4, TNtsKeRefusal::NoProtocol));
      case kError:
        if (body.size() == 2) parse_.Answer.ErrorCode = Read16(body, 0);
        return Finish(TNtsKeRefusal::ServerError);
      case kWarning:
        return Finish(TNtsKeRefusal::Warning);
      case kAead:
        if (seenAead_) return Finish(TNtsKeRefusal::Malformed);
        seenAead_ = true;
        return Go(OneValue(body, kAeadAesSivCmac256, TNtsKeRefusal::NoAead));
      case kNewCookie:
        if (body.empty()) return Finish(TNtsKeRefusal::Malformed);
        if (parse_.Answer.Cookies.size() < kNtsMaxCookies)
          parse_.Answer.Cookies.emplace_back(body.begin(), body.end());
        return true;
      case kServer:
        if (!parse_.Answer.Server.empty() || !IsHostNameText(body))
          return Finish(TNtsKeRefusal::Malformed);
        parse_.Answer.Server.assign(body.begin(), body.end());
        return true;
      case kPort:
        if (parse_.Answer.Port || body.size() != 2) return Finish(TNtsKeRefusal::Malformed);
        parse_.Answer.Port = Read16(body, 0);
        return true;
      default:
        return critical ? Finish(TNtsKeRefusal::UnknownCritical) : true;
    }
  }

  TNtsKeParse Result() && { return std::move(parse_); }

 private:
  // What an answer that ends here lacks, if anything.
  TNtsKeRefusal Missing() const {
    if (!seenProtocol_) return TNtsKeRefusal::NoProtocol;
    if (!seenAead_) return TNtsKeRefusal::NoAead;
    if (parse_.Answer.Cookies.empty()) return TNtsKeRefusal::NoCookie;
    return TNtsKeRefusal::None;
  }
  bool Go(TNtsKeRefusal refusal) { return refusal == TNtsKeRefusal::None || Finish(refusal); }
  bool Finish(TNtsKeRefusal refusal) {
    parse_.Complete = true;
    parse_.Refusal = refusal;
    return false;
  }

  TNtsKeParse parse_;
  bool seenProtocol_ = false;
  bool seenAead_ = false;
};

}  // namespace

std::vector<std::uint8_t> NtsKeRequest() {
  std::vector<std::uint8_t> out;
  const std::uint16_t protocol[] = {kProtocolNtpV4};
  const std::uint16_t aead[] = {kAeadAesSivCmac256};
  AppendRecord(out, kNextProtocol, true, protocol);
  AppendRecord(out, kAead, false, aead);
  AppendRecord(out, kEndOfMessage, true, {});
  return out;
}

TNtsKeParse ParseNtsKeAnswer(std::span<const std::uint8_t> bytes) {
  TAnswerReader reader;
  std::size_t at = 0;
  for (;;) {
    if (bytes.size() - at < 4) break;
    const std::size_t length = Read16(bytes, at + 2);
    if (bytes.size() - at - 4 < length) break;
    const bool more = reader.Take(Read16(bytes, at), bytes.subspan(at + 4, length));
    at += 4 + length;
    if (!more) return std::move(reader).Result();
  }
  TNtsKeParse parse = std::move(reader).Result();
  if (bytes.size() >= kNtsKeMaxAnswer) {
    parse.Complete = true;
    parse.Refusal = TNtsKeRefusal::TooLong;
  }
  return parse;
}

}  // namespace talvik
