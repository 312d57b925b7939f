#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace talvik {

// AES-SIV-CMAC-256 (RFC 5297) as GnuTLS provides it: a 32-byte key, the
// 16-byte synthetic IV first in the ciphertext.
inline constexpr std::size_t kNtsKeySize = 32;
inline constexpr std::size_t kNtsTagSize = 16;
using TNtsKey = std::array<std::uint8_t, kNtsKeySize>;

// `plain` sealed under `key` with `nonce`, `associated` authenticated too.
// Raises EPlatformError when the library refuses.
std::vector<std::uint8_t> NtsSeal(const TNtsKey& key, std::span<const std::uint8_t> nonce,
                                  std::span<const std::uint8_t> associated,
                                  std::span<const std::uint8_t> plain);

// The plain text of `sealed`, or nothing when it does not authenticate.
std::optional<std::vector<std::uint8_t>> NtsOpen(const TNtsKey& key,
                                                 std::span<const std::uint8_t> nonce,
                                                 std::span<const std::uint8_t> associated,
                                                 std::span<const std::uint8_t> sealed);

// `out` filled from the library's random generator for keys and nonces.
void NtsRandom(std::span<std::uint8_t> out);

}  // namespace talvik
