#include "nts/NtsExtensionFields.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "nts/NetworkOrder.h"
#include "nts/NtsKeRecords.h"

namespace talvik {
namespace {

enum TFieldType : std::uint16_t {
  kUniqueId = 0x0104,
  kCookie = 0x0204,
  kCookiePlaceholder = 0x0304,
  kAuthenticator = 0x0404,
};

constexpr std::size_t kFieldHeader = 4;
constexpr std::size_t kStratumOffset = 1;
constexpr std::size_t kReferenceIdOffset = 12;
constexpr std::uint8_t kNakCode[4] = {'N', 'T', 'S', 'N'};

std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

void AppendPadded(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
  out.resize(out.size() + Padded(bytes.size()) - bytes.size(), 0);
}

void AppendField(std::vector<std::uint8_t>& out, std::uint16_t type,
                 std::span<const std::uint8_t> body) {
  Append16(out, type);
  Append16(out, kFieldHeader + Padded(body.size()));
  AppendPadded(out, body);
}

struct TField {
  std::uint16_t Type = 0;
  std::size_t Start = 0;  // of its header, within the packet
  std::span<const std::uint8_t> Body;
};

// The extension fields of `bytes` from `at` on; nothing when one is cut
// short or its length is no multiple of 4.
std::optional<std::vector<TField>> SplitFields(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
  std::vector<TField> fields;
  while (at < bytes.size()) {
    if (bytes.size() - at < kFieldHeader) return std::nullopt;
    const std::size_t length = Read16(bytes, at + 2);
    if (length < kFieldHeader || length % 4 != 0 || length > bytes.size() - at) return std::nullopt;
    fields.push_back(
        {Read16(bytes, at), at, bytes.subspan(at + kFieldHeader, length - kFieldHeader)});
    at += length;
  }
  return fields;
}

bool IsNak(std::span<const std::uint8_t> header) {
  return header[kStratumOffset] == 0 &&
         std::memcmp(header.data() + kReferenceIdOffset, kNakCode, sizeof kNakCode) == 0;
}

// The authenticator's nonce and sealed text; nothing when its lengths do not
// fit its body.
struct TSealed {
  std::span<const std::uint8_t> Nonce;
  std::span<const std::uint8_t> Text;
};
std::optional<TSealed> ReadAuthenticator(std::span<const std::uint8_t> body) {
  if (body.size() < 4) return std::nullopt;
  const std::size_t nonceLength = Read16(body, 0);
  const std::size_t textLength = Read16(body, 2);
  const std::size_t textAt = 4 + Padded(nonceLength);
  if (textAt > body.size() || Padded(textLength) > body.size() - textAt) return std::nullopt;
  return TSealed{body.subspan(4, nonceLength), body.subspan(textAt, textLength)};
}

}  // namespace

std::vector<std::uint8_t> NtsRequestPacket(std::span<const std::uint8_t, kNtpHeaderSize> header,
                                           const TNtsUniqueId& id,
                                           std::span<const std::uint8_t> cookie,
                                           std::size_t placeholders, const TNtsKey& c2s,
                                           const TNtsNonce& nonce) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  AppendField(out, kUniqueId, id);
  AppendField(out, kCookie, cookie);
  const std::vector<std::uint8_t> empty(cookie.size(), 0);
  for (std::size_t i = 0; i < placeholders; ++i) AppendField(out, kCookiePlaceholder, empty);
  const std::vector<std::uint8_t> sealed = NtsSeal(c2s, nonce, out, {});
  Append16(out, kAuthenticator);
  Append16(out, kFieldHeader + 4 + Padded(nonce.size()) + Padded(sealed.size()));
  Append16(out, nonce.size());
  Append16(out, sealed.size());
  AppendPadded(out, nonce);
  AppendPadded(out, sealed);
  return out;
}

TNtsReply ParseNtsReply(std::span<const std::uint8_t> datagram, const TNtsUniqueId& id,
                        const TNtsKey& s2c) {
  TNtsReply reply;
  if (datagram.size() < kNtpHeaderSize) return reply;
  const std::optional<std::vector<TField>> fields = SplitFields(datagram, kNtpHeaderSize);
  if (!fields) return reply;

  // Only what comes before the authenticator is covered by it.
  const auto authenticator = std::find_if(fields->begin(), fields->end(),
                                          [](const TField& f) { return f.Type == kAuthenticator; });
  int ids = 0;
  bool ours = false;
  for (auto f = fields->begin(); f != authenticator; ++f) {
    if (f->Type != kUniqueId) continue;
    ++ids;
    ours = std::equal(f->Body.begin(), f->Body.end(), id.begin(), id.end());
  }
  if (ids > 1) return reply;
  if (!ours) {
    reply.Verdict = TNtsReplyVerdict::OtherRequest;
    return reply;
  }
  // A server that no longer knows the cookie cannot authenticate its answer.
  if (IsNak(datagram.first(kNtpHeaderSize))) {
    reply.Verdict = TNtsReplyVerdict::Nak;
    return reply;
  }
  reply.Verdict = TNtsReplyVerdict::NotAuthentic;
  if (authenticator == fields->end()) return reply;
  const std::optional<TSealed> sealed = ReadAuthenticator(authenticator->Body);
  if (!sealed) return reply;
  const std::optional<std::vector<std::uint8_t>> plain =
      NtsOpen(s2c, sealed->Nonce, datagram.first(authenticator->Start), sealed->Text);
  if (!plain) return reply;
  const std::optional<std::vector<TField>> inner = SplitFields(*plain, 0);
  if (!inner) return reply;

  reply.Verdict = TNtsReplyVerdict::Authentic;
  for (const TField& f : *inner) {
    if (f.Type == kCookie && !f.Body.empty() && reply.Cookies.size() < kNtsMaxCookies)
      reply.Cookies.emplace_back(f.Body.begin(), f.Body.end());
  }
  return reply;
}

}  // namespace talvik
