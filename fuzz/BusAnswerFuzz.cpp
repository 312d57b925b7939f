// libFuzzer target: the reading of what a bus sends after the
// authentication (the greeting's reply, signals, the answer to GetAll with
// its a{sv}, in either byte order). The first input byte is the size of the
// pieces the rest arrives in (0 counts as 1); the rest is the bytes.
//
// Read whole, and read as the question reads its socket (a piece more at
// each turn, the messages passed over dropped), the bytes must give the same
// verdict and the same properties; every shorter part of them either waits
// for more or gives that verdict too. A boolean is true only under the
// signature "b", read from a value of 0 or 1 that the bytes hold, and every
// property's signature is one complete type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "timekeepers/BusProperties.h"

namespace {

using talvik::TBusAnswer;

// The GetAll call's serial, as the question numbers it.
constexpr std::uint32_t kQuestion = 2;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "bus answer check failed: %s\n", what);
  std::abort();
}

bool Same(const TBusAnswer& a, const TBusAnswer& b) {
  if (a.State != b.State) return false;
  if (a.State != TBusAnswer::TState::Answered) return true;
  if (a.Properties.size() != b.Properties.size()) return false;
  return std::equal(a.Properties.begin(), a.Properties.end(), b.Properties.begin(),
                    [](const auto& x, const auto& y) {
                      return x.first == y.first && x.second.Signature == y.second.Signature &&
                             x.second.Boolean == y.second.Boolean;
                    });
}

// The bytes as the socket brings them, `piece` at a time.
TBusAnswer Streamed(std::string_view bytes, std::size_t piece) {
  std::string received;
  std::size_t next = 0;
  for (;;) {
    const TBusAnswer answer = talvik::BusAnswerIn(received, kQuestion);
    if (answer.State != TBusAnswer::TState::Incomplete || next == bytes.size()) return answer;
    Check(answer.Passed <= received.size(), "more bytes passed over than were read");
    received.erase(0, answer.Passed);
    const std::size_t count = std::min(piece, bytes.size() - next);
    received.append(bytes.substr(next, count));
    next += count;
  }
}

std::string Word(std::uint32_t value, bool big) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[big ? 3 - i : i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Whether the bytes hold the entry of the boolean `name` with `value` as
// the wire format writes it, in either byte order: the name's length, the
// name, the signature "b", the padding to 4 (entries start 8-aligned, so it
// is the same wherever the entry is), and the value, 0 or 1.
bool HoldsBoolean(std::string_view bytes, const std::string& name, bool value) {
  for (const bool big : {false, true}) {
    std::string entry = Word(static_cast<std::uint32_t>(name.size()), big) + name;
    entry += std::string("\0\1b\0", 4);
    entry += std::string((4 - name.size() % 4) % 4, '\0');
    entry += Word(value ? 1 : 0, big);
    if (bytes.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

bool OneType(const std::string& signature) {
  // A property's signature as the reader took it: short, and only type
  // codes and containers (its completeness the reader checked).
  return !signature.empty() && signature.size() <= 255 &&
         signature.find_first_not_of("ybnqiuxtdhsogva(){}") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::max<std::size_t>(1, data[0]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const TBusAnswer whole = talvik::BusAnswerIn(bytes, kQuestion);
  Check(whole.Passed <= bytes.size(), "more bytes passed over than there are");
  if (whole.State != TBusAnswer::TState::Answered)
    Check(whole.Properties.empty(), "properties without an answer");
  for (const auto& [name, property] : whole.Properties) {
    Check(OneType(property.Signature), "a property's signature is no type");
    Check(!property.Boolean || property.Signature == "b", "a true boolean that is no \"b\"");
    if (property.Signature == "b")
      Check(HoldsBoolean(bytes, name, property.Boolean), "a boolean read from no 0 or 1");
  }

  Check(Same(Streamed(bytes, piece), whole), "read in pieces, the bytes say something else");
  // Shorter parts: a few cuts spread over the bytes, and the last byte left out.
  for (std::size_t eighth = 0; eighth < 8; ++eighth) {
    const std::size_t cut = bytes.size() * eighth / 8;
    const TBusAnswer part = talvik::BusAnswerIn(bytes.substr(0, cut), kQuestion);
    Check(part.State == TBusAnswer::TState::Incomplete || Same(part, whole),
          "a part of the bytes says something else");
  }
  if (!bytes.empty()) {
    const TBusAnswer part = talvik::BusAnswerIn(bytes.substr(0, bytes.size() - 1), kQuestion);
    Check(part.State == TBusAnswer::TState::Incomplete || Same(part, whole),
          "the bytes but the last say something else");
  }
  return 0;
}
