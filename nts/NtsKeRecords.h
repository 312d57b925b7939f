#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvik {

// The records of an NTS key establishment (a type with its critical bit, a
// length, a body), for NTPv4 with AES-SIV-CMAC-256: the request the client
// sends, and the reading of the server's answer. Pure functions: no socket,
// no TLS.

// Next protocol NTPv4, AEAD AES-SIV-CMAC-256, end of message.
std::vector<std::uint8_t> NtsKeRequest();

// The most cookies kept from one answer.
inline constexpr std::size_t kNtsMaxCookies = 8;
// The largest answer read: eight cookies of any sane size and a few records.
inline constexpr std::size_t kNtsKeMaxAnswer = 16384;

// Why an answer is refused.
enum class TNtsKeRefusal {
  None,
  ServerError,      // an error record: the server refused the request
  Warning,          // a warning record: no warning is known, so none is accepted
  UnknownCritical,  // a critical record of a type not known
  Malformed,        // a record cut short, a body of the wrong size, a record twice
  NoProtocol,       // no NTPv4 in the next-protocol record
  NoAead,           // no AES-SIV-CMAC-256 in the algorithm record
  NoCookie,         // no cookie at all
  TooLong,          // no end of message within kNtsKeMaxAnswer bytes
};

// What the server's answer gives.
struct TNtsKeAnswer {
  std::vector<std::vector<std::uint8_t>> Cookies;  // at most kNtsMaxCookies
  std::string Server;                              // the NTP server to ask instead, or empty
  std::optional<std::uint16_t> Port;               // its NTP port instead of 123
  std::uint16_t ErrorCode = 0;                     // with ServerError
};

struct TNtsKeParse {
  bool Complete = false;  // an end-of-message record was read (or a refusal)
  TNtsKeRefusal Refusal = TNtsKeRefusal::None;
  TNtsKeAnswer Answer;
};

// Reads the bytes received so far. Not Complete: more bytes are needed
// (unless kNtsKeMaxAnswer is reached, which is TooLong). Complete with
// Refusal None: the answer is usable.
TNtsKeParse ParseNtsKeAnswer(std::span<const std::uint8_t> bytes);

}  // namespace talvik
