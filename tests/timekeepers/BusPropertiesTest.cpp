// The properties' question on the wire, against a bus of the test's own
// that answers AUTH, reads the questions, and sends the bytes the row gives:
// replies in either byte order, replies that break the format, and a length
// beyond any answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/FakeBusSocket.h"
#include "support/ScratchDir.h"
#include "timekeepers/BusProperties.h"

namespace talvik::test {
namespace {

// Bytes of a message, in the byte order asked, each value aligned on its
// size from the message's start.
class Bytes {
 public:
  explicit Bytes(bool big) : big_(big) {}
  Bytes& Align(std::size_t to) {
    while (text_.size() % to != 0) text_ += '\0';
    return *this;
  }
  Bytes& Byte(std::uint8_t value) {
    text_ += static_cast<char>(value);
    return *this;
  }
  Bytes& Uint32(std::uint32_t value) {
    Align(4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * (big_ ? 3 - i : i))));
    return *this;
  }
  Bytes& String(const std::string& text) {
    Uint32(static_cast<std::uint32_t>(text.size()));
    text_ += text;
    return Byte(0);
  }
  Bytes& Signature(const std::string& text) {
    Byte(static_cast<std::uint8_t>(text.size()));
    text_ += text;
    return Byte(0);
  }
  Bytes& Raw(const std::string& bytes) {
    text_ += bytes;
    return *this;
  }
  std::size_t Size() const { return text_.size(); }
  const std::string& Text() const { return text_; }

 private:
  bool big_;
  std::string text_;
};

struct Property {
  std::string Name;
  std::string Signature;  // "b" or "s"
  std::uint32_t Boolean = 0;
  std::string Text;
};

// GetAll's answer body: a{sv}.
std::string PropertiesBody(bool big, const std::vector<Property>& properties) {
  Bytes entries(big);
  // Entries start 8-aligned after the array's length: written from offset 8.
  entries.Raw(std::string(8, '\0'));
  for (const Property& p : properties) {
    entries.Align(8).String(p.Name).Signature(p.Signature);
    if (p.Signature == "b")
      entries.Uint32(p.Boolean);
    else
      entries.String(p.Text);
  }
  Bytes body(big);
  body.Uint32(static_cast<std::uint32_t>(entries.Size() - 8)).Align(8);
  return body.Text() + entries.Text().substr(8);
}

// A method's return to the question `replySerial`, with `signature`.
std::string Reply(bool big, std::uint32_t replySerial, const std::string& signature,
                  const std::string& body) {
  Bytes message(big);
  message.Byte(big ? 'B' : 'l').Byte(2).Byte(0).Byte(1);
  message.Uint32(static_cast<std::uint32_t>(body.size())).Uint32(77);
  Bytes fields(big);
  fields.Raw(std::string(16, '\0'));  // the fixed part, for the alignment
  fields.Align(8).Byte(5).Signature("u").Uint32(replySerial);
  fields.Align(8).Byte(8).Signature("g").Signature(signature);
  const std::string fieldBytes = fields.Text().substr(16);
  message.Uint32(static_cast<std::uint32_t>(fieldBytes.size())).Raw(fieldBytes).Align(8);
  return message.Text() + body;
}

constexpr std::uint32_t kQuestion = 2;  // the GetAll call's serial: Hello's is 1

TEST(BusPropertiesTest, RepliesAsTheyCameOrNoneForWhatBreaksTheFormat) {
  const std::vector<Property> both = {
      {"NTP", "b", 1, ""}, {"Timezone", "s", 0, "Europe/Paris"}, {"NTPSynchronized", "b", 0, ""}};
  struct Row {
    const char* Name;
    std::string Script;
    bool Answered;
    std::chrono::seconds Bound = std::chrono::seconds(30);
    std::size_t Piece = 0;  // bytes the bus sends at a time; 0: all at once
  };
  const Row rows[] = {
      {"little-endian", Reply(false, kQuestion, "a{sv}", PropertiesBody(false, both)), true},
      {"big-endian", Reply(true, kQuestion, "a{sv}", PropertiesBody(true, both)), true},
      {"after the greeting's reply and one to another question",
       Reply(false, 1, "s", Bytes(false).String(":1.5").Text()) +
           Reply(false, 0, "s", Bytes(false).String("name").Text()) +
           Reply(false, kQuestion, "a{sv}", PropertiesBody(false, both)),
       true},
      {"in pieces of 7 bytes, after the greeting's reply",
       Reply(true, 1, "s", Bytes(true).String(":1.5").Text()) +
           Reply(true, kQuestion, "a{sv}", PropertiesBody(true, both)),
       true, std::chrono::seconds(30), 7},
      {"a boolean of 2",
       Reply(false, kQuestion, "a{sv}", PropertiesBody(false, {{"NTP", "b", 2, ""}})), false},
      {"another signature", Reply(false, kQuestion, "s", Bytes(false).String("yes").Text()), false},
      // The rest is waited for until the bound.
      {"the body cut short",
       Reply(false, kQuestion, "a{sv}", PropertiesBody(false, both)).substr(0, 60), false,
       std::chrono::seconds(1)},
      {"a length beyond any answer",
       Bytes(false).Raw("l\x02").Byte(0).Byte(1).Uint32(0x7fffffff).Uint32(9).Uint32(0).Text(),
       false},
      {"another protocol version",
       Bytes(false).Raw("l\x02").Byte(0).Byte(2).Uint32(0).Uint32(9).Uint32(0).Text(), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.Path().empty());
    const FakeBusSocket bus(scratch.Path() + "/bus", r.Script, r.Piece);
    ASSERT_TRUE(bus.Listening());
    const auto start = std::chrono::steady_clock::now();
    const std::optional<TBusProperties> properties = AskAllProperties(
        "unix:path=" + scratch.Path() + "/bus", "org.freedesktop.timedate1",
        "/org/freedesktop/timedate1", "org.freedesktop.timedate1", start + r.Bound);
    ASSERT_EQ(properties.has_value(), r.Answered);
    if (properties) {
      EXPECT_EQ(properties->size(), 3u);
      EXPECT_EQ(properties->at("NTP").Signature, "b");
      EXPECT_TRUE(properties->at("NTP").Boolean);
      EXPECT_FALSE(properties->at("NTPSynchronized").Boolean);
      EXPECT_EQ(properties->at("Timezone").Signature, "s");
    }
    // A refusal at once, long before a bound of 30 s; the cut body by its
    // bound of 1 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
}

}  // namespace
}  // namespace talvik::test
