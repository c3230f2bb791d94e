#include "text/vel_blowfish.h"

// Blowfish lives only in OpenSSL's deprecated low-level interface (the EVP form needs the legacy
// provider, which an installation may lack).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

std::array<uint8_t, 32> BlowfishKeyFromText(std::string_view key) {
  std::array<uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  return digest;
}

bool BlowfishDecryptText(std::string_view data, std::string_view key, std::string& result) {
  result.clear();
  try {
    const auto keyBytes = BlowfishKeyFromText(key);
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(keyBytes.size()), keyBytes.data());

    std::string out(data.size(), '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(data.data());
    unsigned char chain[BF_BLOCK] = {};
    const size_t full = data.size() - data.size() % BF_BLOCK;
    if (full > 0) BF_cbc_encrypt(src, dst, static_cast<long>(full), &schedule, chain, BF_DECRYPT);
    if (full < data.size()) {
      // BF_cbc_encrypt left the last ciphertext block (or the start vector) in chain.
      unsigned char pad[BF_BLOCK];
      BF_ecb_encrypt(chain, pad, &schedule, BF_ENCRYPT);
      for (size_t i = full; i < data.size(); ++i)
        dst[i] = src[i] ^ pad[i - full];
      OPENSSL_cleanse(pad, sizeof pad);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    result = std::move(out);
    return true;
  } catch (...) {
    result.clear();
    return false;
  }
}
