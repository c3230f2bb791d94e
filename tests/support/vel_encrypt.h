// Encryption counterparts of the program's decoders, for tests and the sample generator only:
// the product itself never encrypts.
#pragma once

#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "rpc/client/vel_aes256.h"
#include "text/vel_blowfish.h"

namespace vel_test {

// AES-256-CBC with PKCS#7 padding under the cipher's own key and vector.
inline std::string AesEncrypt(const TVelAes256& cipher, std::string_view plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, cipher.Key().data(),
                                 cipher.Vector().data()) != 1)
    throw std::runtime_error("AES encryption set-up failed");
  std::string out(plain.size() + 16, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  size_t written = 0;
  const auto* src = reinterpret_cast<const unsigned char*>(plain.data());
  size_t left = plain.size();
  while (left > 0) {
    const int part = static_cast<int>(std::min<size_t>(left, 1u << 30));
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), dst + written, &len, src, part) != 1)
      throw std::runtime_error("AES encryption failed");
    written += static_cast<size_t>(len);
    src += part;
    left -= static_cast<size_t>(part);
  }
  int len = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &len) != 1)
    throw std::runtime_error("AES encryption failed");
  out.resize(written + static_cast<size_t>(len));
  return out;
}

// UTF-16LE bytes of a text, as the source system stores its HTML bodies.
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The inverse of BlowfishDecryptText. Blowfish is only in OpenSSL's deprecated low-level interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline std::string BlowfishEncryptText(std::string_view data, std::string_view key) {
  const auto keyBytes = BlowfishKeyFromText(key);
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(keyBytes.size()), keyBytes.data());
  std::string out(data.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  unsigned char chain[BF_BLOCK] = {};
  const size_t full = data.size() - data.size() % BF_BLOCK;
  if (full > 0) BF_cbc_encrypt(src, dst, static_cast<long>(full), &schedule, chain, BF_ENCRYPT);
  if (full < data.size()) {
    unsigned char pad[BF_BLOCK];
    BF_ecb_encrypt(chain, pad, &schedule, BF_ENCRYPT);
    for (size_t i = full; i < data.size(); ++i)
      dst[i] = src[i] ^ pad[i - full];
  }
  return out;
}
#pragma GCC diagnostic pop

}  // namespace vel_test
