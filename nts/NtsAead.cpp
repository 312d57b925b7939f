#include "nts/NtsAead.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "common/Errors.h"

namespace talvik {
namespace {

// A cipher handle for one operation, deinitialised however it ends.
class TSivCipher {
 public:
  explicit TSivCipher(const TNtsKey& key) {
    gnutls_datum_t datum{const_cast<unsigned char*>(key.data()), static_cast<unsigned>(key.size())};
    if (gnutls_aead_cipher_init(&handle_, GNUTLS_CIPHER_AES_128_SIV, &datum) < 0)
      throw EPlatformError("Chiffrement AES-SIV indisponible.");
  }
  ~TSivCipher() { gnutls_aead_cipher_deinit(handle_); }
  TSivCipher(const TSivCipher&) = delete;
  TSivCipher& operator=(const TSivCipher&) = delete;
  gnutls_aead_cipher_hd_t Get() const { return handle_; }

 private:
  gnutls_aead_cipher_hd_t handle_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> NtsSeal(const TNtsKey& key, std::span<const std::uint8_t> nonce,
                                  std::span<const std::uint8_t> associated,
                                  std::span<const std::uint8_t> plain) {
  const TSivCipher cipher(key);
  std::vector<std::uint8_t> sealed(plain.size() + kNtsTagSize);
  std::size_t length = sealed.size();
  if (gnutls_aead_cipher_encrypt(cipher.Get(), nonce.data(), nonce.size(), associated.data(),
                                 associated.size(), kNtsTagSize, plain.data(), plain.size(),
                                 sealed.data(), &length) < 0)
    throw EPlatformError("Chiffrement AES-SIV refusé.");
  sealed.resize(length);
  return sealed;
}

std::optional<std::vector<std::uint8_t>> NtsOpen(const TNtsKey& key,
                                                 std::span<const std::uint8_t> nonce,
                                                 std::span<const std::uint8_t> associated,
                                                 std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kNtsTagSize || nonce.empty()) return std::nullopt;
  const TSivCipher cipher(key);
  std::vector<std::uint8_t> plain(sealed.size());
  std::size_t length = plain.size();
  if (gnutls_aead_cipher_decrypt(cipher.Get(), nonce.data(), nonce.size(), associated.data(),
                                 associated.size(), kNtsTagSize, sealed.data(), sealed.size(),
                                 plain.data(), &length) < 0)
    return std::nullopt;
  plain.resize(length);
  return plain;
}

void NtsRandom(std::span<std::uint8_t> out) {
  if (gnutls_rnd(GNUTLS_RND_RANDOM, out.data(), out.size()) < 0)
    throw EPlatformError("Générateur aléatoire indisponible.");
}

}  // namespace talvik
