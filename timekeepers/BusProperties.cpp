#include "timekeepers/BusProperties.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/PollUntil.h"

namespace talvik {

namespace {

using TClock = std::chrono::steady_clock;

// The most a message from the bus may take here: the answer and the
// daemon's own greetings are a few hundred bytes.
constexpr std::size_t kLongestMessage = 64 * 1024;
// How deep types may nest, as the wire format bounds them.
constexpr int kDeepestType = 64;

constexpr std::uint32_t kHelloSerial = 1;
constexpr std::uint32_t kQuestionSerial = 2;

enum : std::uint8_t { kMethodCall = 1, kMethodReturn = 2 };
enum : std::uint8_t {
  kFieldPath = 1,
  kFieldInterface = 2,
  kFieldMember = 3,
  kFieldReplySerial = 5,
  kFieldDestination = 6,
  kFieldSignature = 8,
};

// --- The socket ---

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value of a bus address, whose bytes may be written %XX.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      value += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    value += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return value;
}

// The socket of a local bus address, its first if it lists several, as
// connect() takes it; false for another kind.
bool LocalSocketOf(std::string_view address, sockaddr_un& socket, socklen_t& length) {
  std::string_view first = address.substr(0, address.find(';'));
  if (first.substr(0, 5) != "unix:") return false;
  first.remove_prefix(5);
  while (!first.empty()) {
    const std::string_view pair = first.substr(0, first.find(','));
    first.remove_prefix(std::min(first.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = pair.substr(0, equals);
    if (key != "path" && key != "abstract") continue;
    const std::optional<std::string> value = Unescaped(pair.substr(equals + 1));
    if (!value || value->empty() || value->size() >= sizeof socket.sun_path) continue;
    socket = {};
    socket.sun_family = AF_UNIX;
    const std::size_t at = key == "abstract" ? 1 : 0;  // abstract: a NUL first
    std::memcpy(socket.sun_path + at, value->data(), value->size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + value->size() +
                                    (at == 0 ? 1 : 0));
    return true;
  }
  return false;
}

bool WaitFor(int fd, short events, TClock::time_point deadline) {
  pollfd p{fd, events, 0};
  return PollUntil(&p, 1, deadline) > 0;
}

// A connection to the bus, every wait on it bounded by one deadline.
class TBusSocket {
 public:
  TBusSocket(std::string_view address, TClock::time_point deadline) : deadline_(deadline) {
    sockaddr_un socketAddress{};
    socklen_t length = 0;
    if (!LocalSocketOf(address, socketAddress, length)) return;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0) {
      connected_ = true;
    } else if (errno == EAGAIN || errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof error;
      connected_ = WaitFor(fd_, POLLOUT, deadline_) &&
                   ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
  }
  ~TBusSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TBusSocket(const TBusSocket&) = delete;
  TBusSocket& operator=(const TBusSocket&) = delete;

  bool Connected() const { return connected_; }

  bool Send(std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        data.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && errno == EAGAIN) {
        if (!WaitFor(fd_, POLLOUT, deadline_)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Until the bytes received hold at least `count`.
  bool Fill(std::size_t count) {
    while (received_.size() < count) {
      // Checked at each read, not only at each wait: a peer that keeps
      // sending (any may send signals to our name) never lets it wait.
      if (TClock::now() >= deadline_) return false;
      char part[4096];
      const ssize_t got = ::recv(fd_, part, sizeof part, 0);
      if (got > 0) {
        received_.append(part, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else if (got < 0 && errno == EAGAIN) {
        if (!WaitFor(fd_, POLLIN, deadline_)) return false;
      } else {
        return false;  // the bus closed, or an error
      }
    }
    return true;
  }

  // The authentication's next line, without its CR LF.
  std::optional<std::string> Line() {
    for (;;) {
      if (const std::size_t end = received_.find("\r\n"); end != std::string::npos) {
        std::string line = received_.substr(0, end);
        received_.erase(0, end + 2);
        return line;
      }
      if (received_.size() > 1024 || !Fill(received_.size() + 1)) return std::nullopt;
    }
  }

  std::string& Received() { return received_; }

 private:
  TClock::time_point deadline_;
  int fd_ = -1;
  bool connected_ = false;
  std::string received_;
};

// --- Messages written ---

// A message in little-endian order, each value aligned on its own size
// from the message's start.
class TWriter {
 public:
  void Align(std::size_t to) {
    while (bytes_.size() % to != 0) bytes_ += '\0';
  }
  void Byte(std::uint8_t value) { bytes_ += static_cast<char>(value); }
  void Uint32(std::uint32_t value) {
    Align(4);
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void PutUint32At(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(value >> (8 * i));
  }
  void String(std::string_view text) {
    Uint32(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    Byte(0);
  }
  void Signature(std::string_view text) {
    Byte(static_cast<std::uint8_t>(text.size()));
    bytes_.append(text);
    Byte(0);
  }
  std::size_t Size() const { return bytes_.size(); }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

struct TCall {
  std::string_view Destination, Path, Interface, Member;
  std::optional<std::string_view> Argument;  // one string, or none
};

std::string MethodCall(const TCall& call, std::uint32_t serial) {
  TWriter body;
  if (call.Argument) body.String(*call.Argument);

  TWriter message;
  message.Byte('l');
  message.Byte(kMethodCall);
  message.Byte(0);  // flags
  message.Byte(1);  // the protocol's version
  message.Uint32(static_cast<std::uint32_t>(body.Size()));
  message.Uint32(serial);
  const std::size_t fieldsLength = message.Size();
  message.Uint32(0);
  const auto field = [&](std::uint8_t code, std::string_view type, std::string_view value) {
    message.Align(8);
    message.Byte(code);
    message.Signature(type);
    if (type == "g")
      message.Signature(value);
    else
      message.String(value);
  };
  message.Align(8);
  const std::size_t fieldsStart = message.Size();
  field(kFieldPath, "o", call.Path);
  field(kFieldInterface, "s", call.Interface);
  field(kFieldMember, "s", call.Member);
  field(kFieldDestination, "s", call.Destination);
  if (call.Argument) field(kFieldSignature, "g", "s");
  message.PutUint32At(fieldsLength, static_cast<std::uint32_t>(message.Size() - fieldsStart));
  message.Align(8);
  message.Bytes() += body.Bytes();
  return std::move(message.Bytes());
}

// --- Messages read ---

// Reads a message of either byte order; every read is checked against its
// end, and a failed one leaves the reader failed.
class TReader {
 public:
  TReader(std::string_view bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

  bool Ok() const { return ok_; }
  std::size_t At() const { return at_; }
  void Fail() { ok_ = false; }

  bool Align(std::size_t to) {
    const std::size_t next = (at_ + to - 1) / to * to;
    if (!ok_ || next > bytes_.size()) return ok_ = false;
    for (; at_ < next; ++at_)
      if (bytes_[at_] != '\0') return ok_ = false;  // padding is zeros
    return true;
  }
  bool Skip(std::size_t count) {
    if (!ok_ || count > bytes_.size() - at_) return ok_ = false;
    at_ += count;
    return true;
  }
  std::uint8_t Byte() {
    if (!Skip(1)) return 0;
    return static_cast<std::uint8_t>(bytes_[at_ - 1]);
  }
  std::uint32_t Uint32() {
    if (!Align(4) || !Skip(4)) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes_[at_ - 4 + (big_ ? i : 3 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }
  std::string String() {
    const std::uint32_t length = Uint32();
    return Text(length);
  }
  std::string Signature() { return Text(Byte()); }

  // One value of the single complete type that starts `type` (the type
  // checked before); depth counts the containers around it.
  void SkipValue(std::string_view type, int depth = 0);

 private:
  std::string Text(std::size_t length) {
    if (!Skip(length) || !Skip(1) || bytes_[at_ - 1] != '\0') {
      Fail();
      return {};
    }
    return std::string(bytes_.substr(at_ - 1 - length, length));
  }

  std::string_view bytes_;
  bool big_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Where the single complete type starting at `type[at]` ends; npos when
// none starts there.
std::size_t TypeEnd(std::string_view type, std::size_t at, int depth = 0) {
  if (at >= type.size() || depth > kDeepestType) return std::string_view::npos;
  const char c = type[at];
  if (std::string_view("ybnqiuxtdhsogv").find(c) != std::string_view::npos) return at + 1;
  if (c == 'a') {
    if (at + 1 < type.size() && type[at + 1] == '{') {
      // A dictionary entry: a basic key, then one complete type.
      const std::size_t key = at + 2;
      if (key >= type.size() ||
          std::string_view("ybnqiuxtdhsog").find(type[key]) == std::string_view::npos)
        return std::string_view::npos;
      const std::size_t value = TypeEnd(type, key + 1, depth + 1);
      if (value == std::string_view::npos || value >= type.size() || type[value] != '}')
        return std::string_view::npos;
      return value + 1;
    }
    return TypeEnd(type, at + 1, depth + 1);
  }
  if (c == '(') {
    std::size_t next = at + 1;
    if (next < type.size() && type[next] == ')') return std::string_view::npos;  // empty
    while (next < type.size() && type[next] != ')') {
      next = TypeEnd(type, next, depth + 1);
      if (next == std::string_view::npos) return next;
    }
    return next < type.size() ? next + 1 : std::string_view::npos;
  }
  return std::string_view::npos;
}

bool OneCompleteType(std::string_view type) {
  return !type.empty() && TypeEnd(type, 0) == type.size();
}

std::size_t AlignmentOf(char c) {
  switch (c) {
    case 'n':
    case 'q':
      return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a':
      return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
      return 8;
    default:  // y, g, v
      return 1;
  }
}

void TReader::SkipValue(std::string_view type, int depth) {
  if (!ok_ || depth > kDeepestType) return Fail();
  const char c = type[0];
  switch (c) {
    case 'y':
      Skip(1);
      return;
    case 'b':
      if (Uint32() > 1) Fail();
      return;
    case 'n':
    case 'q':
      if (Align(2)) Skip(2);
      return;
    case 'i':
    case 'u':
    case 'h':
      Uint32();
      return;
    case 'x':
    case 't':
    case 'd':
      if (Align(8)) Skip(8);
      return;
    case 's':
    case 'o':
      String();
      return;
    case 'g':
      Signature();
      return;
    case 'v': {
      const std::string inner = Signature();
      if (!ok_ || !OneCompleteType(inner)) return Fail();
      return SkipValue(inner, depth + 1);
    }
    case 'a': {
      const std::uint32_t length = Uint32();
      // The elements follow their own alignment, which the length leaves out.
      if (Align(AlignmentOf(type[1]))) Skip(length);
      return;
    }
    case '(':
    case '{': {
      if (!Align(8)) return;
      std::size_t next = 1;
      while (ok_ && next < type.size() && type[next] != ')' && type[next] != '}') {
        const std::size_t end = TypeEnd(type, next);
        if (end == std::string_view::npos) return Fail();
        SkipValue(type.substr(next, end - next), depth + 1);
        next = end;
      }
      return;
    }
    default:
      Fail();
  }
}

// A message's parts that the question needs.
struct TMessage {
  std::uint8_t Type = 0;
  std::optional<std::uint32_t> ReplySerial;
  std::string Signature;
  std::string_view Body;
  bool BigEndian = false;
};

constexpr std::size_t kFixedPart = 16;

// The whole length of the message whose fixed part starts `bytes`; none
// when that part breaks the format or the message is longer than any
// answer.
std::optional<std::size_t> MessageLength(std::string_view bytes) {
  const char order = bytes[0];
  if ((order != 'l' && order != 'B') || bytes[3] != 1) return std::nullopt;
  TReader fixed(bytes.substr(0, kFixedPart), order == 'B');
  fixed.Skip(4);
  const std::uint64_t bodyLength = fixed.Uint32();
  fixed.Uint32();  // its serial
  const std::uint64_t fieldsLength = fixed.Uint32();
  const std::uint64_t total = (kFixedPart + fieldsLength + 7) / 8 * 8 + bodyLength;
  if (total > kLongestMessage) return std::nullopt;
  return static_cast<std::size_t>(total);
}

std::optional<TMessage> Parsed(std::string_view bytes) {
  TMessage message;
  message.BigEndian = bytes[0] == 'B';
  TReader reader(bytes, message.BigEndian);
  reader.Skip(1);
  message.Type = reader.Byte();
  reader.Skip(2);
  const std::uint32_t bodyLength = reader.Uint32();
  reader.Uint32();
  const std::uint32_t fieldsLength = reader.Uint32();
  const std::size_t fieldsEnd = reader.At() + fieldsLength;
  while (reader.Ok() && reader.At() < fieldsEnd) {
    reader.Align(8);
    const std::uint8_t code = reader.Byte();
    const std::string type = reader.Signature();
    if (!reader.Ok() || !OneCompleteType(type)) return std::nullopt;
    if (code == kFieldReplySerial && type == "u") {
      message.ReplySerial = reader.Uint32();
    } else if (code == kFieldSignature && type == "g") {
      message.Signature = reader.Signature();
    } else {
      reader.SkipValue(type);
    }
  }
  if (!reader.Ok() || reader.At() != fieldsEnd || !reader.Align(8) ||
      bytes.size() - reader.At() != bodyLength)
    return std::nullopt;
  message.Body = bytes.substr(reader.At());
  return message;
}

// The body of GetAll's answer: a{sv}. A property whose value breaks the
// format spoils the whole answer.
std::optional<TBusProperties> PropertiesIn(const TMessage& answer) {
  if (answer.Signature != "a{sv}") return std::nullopt;
  TReader reader(answer.Body, answer.BigEndian);
  const std::uint32_t length = reader.Uint32();
  reader.Align(8);
  const std::size_t end = reader.At() + length;
  TBusProperties properties;
  while (reader.Ok() && reader.At() < end) {
    reader.Align(8);
    const std::string name = reader.String();
    TBusProperty property;
    property.Signature = reader.Signature();
    if (!reader.Ok() || !OneCompleteType(property.Signature)) return std::nullopt;
    if (property.Signature == "b") {
      const std::uint32_t value = reader.Uint32();
      if (value > 1) return std::nullopt;
      property.Boolean = value == 1;
    } else {
      reader.SkipValue(property.Signature);
    }
    properties[name] = property;
  }
  if (!reader.Ok() || reader.At() != end || end != answer.Body.size()) return std::nullopt;
  return properties;
}

// The EXTERNAL mechanism: our user's number, its decimal digits written
// in hexadecimal.
std::string Authentication() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const char digit : std::to_string(::getuid())) {
    hex += kHex[static_cast<unsigned char>(digit) >> 4];
    hex += kHex[static_cast<unsigned char>(digit) & 0xf];
  }
  return std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
}

}  // namespace

std::optional<TBusProperties> AskAllProperties(const std::string& address,
                                               const std::string& service, const std::string& path,
                                               const std::string& interface,
                                               TClock::time_point deadline) {
  TBusSocket bus(address, deadline);
  if (!bus.Connected() || !bus.Send(Authentication())) return std::nullopt;
  const std::optional<std::string> accepted = bus.Line();
  if (!accepted || accepted->rfind("OK ", 0) != 0) return std::nullopt;
  // The bus takes the greeting first, then the question, without waiting
  // for the name it gives us.
  const std::string questions =
      "BEGIN\r\n" +
      MethodCall({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello",
                  std::nullopt},
                 kHelloSerial) +
      MethodCall({service, path, "org.freedesktop.DBus.Properties", "GetAll", interface},
                 kQuestionSerial);
  if (!bus.Send(questions)) return std::nullopt;
  for (;;) {
    const TBusAnswer answer = BusAnswerIn(bus.Received(), kQuestionSerial);
    switch (answer.State) {
      case TBusAnswer::TState::Answered:
        return answer.Properties;
      case TBusAnswer::TState::Refused:
        return std::nullopt;
      case TBusAnswer::TState::Incomplete:
        bus.Received().erase(0, answer.Passed);  // read once is enough
        if (!bus.Fill(bus.Received().size() + 1)) return std::nullopt;
    }
  }
}

TBusAnswer BusAnswerIn(std::string_view received, std::uint32_t serial) {
  TBusAnswer answer;
  const auto refused = [] { return TBusAnswer{TBusAnswer::TState::Refused, 0, {}}; };
  std::string_view rest = received;
  while (rest.size() >= kFixedPart) {
    const std::optional<std::size_t> length = MessageLength(rest);
    if (!length) return refused();
    if (rest.size() < *length) break;  // the rest of it is still to come
    const std::optional<TMessage> message = Parsed(rest.substr(0, *length));
    if (!message) return refused();
    if (message->ReplySerial == serial) {
      if (message->Type != kMethodReturn) return refused();
      std::optional<TBusProperties> properties = PropertiesIn(*message);
      if (!properties) return refused();
      answer.State = TBusAnswer::TState::Answered;
      answer.Properties = std::move(*properties);
      return answer;
    }
    // Our name, a signal, the answer to another call.
    rest.remove_prefix(*length);
    answer.Passed += *length;
  }
  return answer;
}

}  // namespace talvik
