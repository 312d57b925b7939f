#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace talvik {

// The 16-bit numbers of the NTS records and of the NTP extension fields, in
// network byte order (most significant byte first).

// Appends the low 16 bits of `v`.
inline void Append16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The number at `at`; the caller has checked that two bytes are there.
inline std::uint16_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

}  // namespace talvik
