#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace talvik {

// An NTP time stamp: seconds since 1900-01-01 00:00 UTC and a 32-bit fraction.
struct TNtpStamp {
  std::uint32_t Seconds = 0;
  std::uint32_t Fraction = 0;

  friend bool operator==(const TNtpStamp&, const TNtpStamp&) = default;
};

// The 48-byte NTP packet as it travels, multi-byte fields big-endian.
struct TNtpPacket {
  static constexpr std::size_t kSize = 48;
  std::array<std::uint8_t, kSize> Bytes{};

  // Byte offsets of the fields.
  static constexpr std::size_t kFlagsOffset = 0;  // leap (2 bits), version (3), mode (3)
  static constexpr std::size_t kStratumOffset = 1;
  static constexpr std::size_t kPollOffset = 2;
  static constexpr std::size_t kPrecisionOffset = 3;
  static constexpr std::size_t kRootDelayOffset = 4;
  static constexpr std::size_t kRootDispersionOffset = 8;
  static constexpr std::size_t kReferenceIdOffset = 12;
  static constexpr std::size_t kReferenceStampOffset = 16;
  static constexpr std::size_t kOriginateStampOffset = 24;
  static constexpr std::size_t kReceiveStampOffset = 32;
  static constexpr std::size_t kTransmitStampOffset = 40;

  // Leap 0, version 3, mode 3 (client).
  static constexpr std::uint8_t kClientRequestFlags = 0x1B;
  // Leap indicator 3: the server's clock is not synchronised.
  static constexpr std::uint8_t kLeapNotSynchronised = 3;
  // Mode 4: a server's answer.
  static constexpr std::uint8_t kServerMode = 4;
  // Strata 1 to 15 are servers; 0 is unspecified (or a kiss-o'-death).
  static constexpr std::uint8_t kHighestServerStratum = 15;

  std::uint8_t LeapIndicator() const { return Bytes[kFlagsOffset] >> 6; }
  std::uint8_t Mode() const { return Bytes[kFlagsOffset] & 0x07; }
  std::uint8_t Stratum() const { return Bytes[kStratumOffset]; }

  TNtpStamp StampAt(std::size_t offset) const { return {Read32(offset), Read32(offset + 4)}; }
  void SetStampAt(std::size_t offset, TNtpStamp stamp) {
    Write32(offset, stamp.Seconds);
    Write32(offset + 4, stamp.Fraction);
  }

 private:
  std::uint32_t Read32(std::size_t at) const {
    return std::uint32_t{Bytes[at]} << 24 | std::uint32_t{Bytes[at + 1]} << 16 |
           std::uint32_t{Bytes[at + 2]} << 8 | std::uint32_t{Bytes[at + 3]};
  }
  void Write32(std::size_t at, std::uint32_t v) {
    Bytes[at] = static_cast<std::uint8_t>(v >> 24);
    Bytes[at + 1] = static_cast<std::uint8_t>(v >> 16);
    Bytes[at + 2] = static_cast<std::uint8_t>(v >> 8);
    Bytes[at + 3] = static_cast<std::uint8_t>(v);
  }
};

}  // namespace talvik
