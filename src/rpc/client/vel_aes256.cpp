#include "rpc/client/vel_aes256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "rpc/client/vel_aeskeys.h"
#include "text/vel_blowfish.h"
#include "text/vel_utils.h"

namespace {

constexpr const char* kInitError = "Error initializing AES key and vector";
constexpr const char* kDecryptError = "Error decrypting AES data";
constexpr int kIterations = 1000;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx NewDecryptContext(const uint8_t* key, const uint8_t* iv) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
    throw EVelAesError(kInitError);
  return ctx;
}

// EVP lengths are int; chunks never come near the limit, but a whole value could.
constexpr size_t kMaxUpdate = 1u << 30;

void Update(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t size, unsigned char* out,
            size_t& written) {
  while (size > 0) {
    const size_t part = std::min(size, kMaxUpdate);
    int outLen = 0;
    if (EVP_DecryptUpdate(ctx, out + written, &outLen, in, static_cast<int>(part)) != 1)
      throw EVelAesError(kDecryptError);
    written += static_cast<size_t>(outLen);
    in += part;
    size -= part;
  }
}

void Final(EVP_CIPHER_CTX* ctx, unsigned char* out, size_t& written) {
  int outLen = 0;
  if (EVP_DecryptFinal_ex(ctx, out + written, &outLen) != 1) throw EVelAesError(kDecryptError);
  written += static_cast<size_t>(outLen);
}

// Exactly the alphabet with "=" padding only at the end: anything else is not a stored constant.
bool IsStrictBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=')
    ++padding;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
          c == '/'))
      return false;
  }
  return true;
}

std::string FileErrorText(const std::string& path) {
  return "Cannot open file \"" + path + "\". " + std::strerror(errno);
}

}  // namespace

TVelAes256::TVelAes256(std::string_view password, std::string_view salt) {
  const EVP_CIPHER* cipher = EVP_aes_256_cbc();
  const int keyLength = EVP_CIPHER_key_length(cipher);
  const int ivLength = EVP_CIPHER_iv_length(cipher);
  if (keyLength != static_cast<int>(key_.size()) || ivLength != static_cast<int>(vector_.size()))
    throw EVelAesError(kInitError);
  std::array<unsigned char, 48> derived{};
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kIterations, EVP_sha1(),
                        static_cast<int>(derived.size()), derived.data()) != 1)
    throw EVelAesError(kInitError);
  std::memcpy(key_.data(), derived.data(), key_.size());
  std::memcpy(vector_.data(), derived.data() + key_.size(), vector_.size());
  OPENSSL_cleanse(derived.data(), derived.size());
}

TVelAes256::~TVelAes256() {
  OPENSSL_cleanse(key_.data(), key_.size());
  OPENSSL_cleanse(vector_.data(), vector_.size());
}

std::u16string TVelAes256::DecryptToText(std::string_view cipherText) const {
  if (cipherText.empty()) return {};
  auto ctx = NewDecryptContext(key_.data(), vector_.data());
  // The final step may write one block beyond the update's output.
  std::vector<unsigned char> plain(cipherText.size() + 16);
  size_t written = 0;
  Update(ctx.get(), reinterpret_cast<const unsigned char*>(cipherText.data()), cipherText.size(),
         plain.data(), written);
  Final(ctx.get(), plain.data(), written);
  std::u16string text(written / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(plain[2 * i] | (plain[2 * i + 1] << 8));
  OPENSSL_cleanse(plain.data(), plain.size());
  return text;
}

void TVelAes256::DecryptStream(std::istream& source, std::ostream& dest) const {
  if (source.peek() == std::char_traits<char>::eof()) return;
  auto ctx = NewDecryptContext(key_.data(), vector_.data());
  std::vector<char> in(ChunkSize);
  std::vector<unsigned char> out(ChunkSize + 16);
  for (;;) {
    source.read(in.data(), static_cast<std::streamsize>(in.size()));
    const auto got = static_cast<size_t>(source.gcount());
    if (got > 0) {
      size_t written = 0;
      Update(ctx.get(), reinterpret_cast<const unsigned char*>(in.data()), got, out.data(),
             written);
      dest.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(written));
    }
    if (source.bad()) throw std::ios_base::failure("Error reading the encrypted data");
    if (got < in.size()) break;
  }
  size_t written = 0;
  Final(ctx.get(), out.data(), written);
  dest.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(written));
  if (!dest) throw std::ios_base::failure("Error writing the decrypted data");
}

void TVelAes256::DecryptFile(const std::string& sourcePath, const std::string& destPath) const {
  std::ifstream source(sourcePath, std::ios::binary);
  if (!source) throw EFOpenError(FileErrorText(sourcePath));
  std::ofstream dest(destPath, std::ios::binary | std::ios::trunc);
  if (!dest) throw EFOpenError(FileErrorText(destPath));
  DecryptStream(source, dest);
  dest.flush();
  if (!dest) throw std::ios_base::failure("Error writing file \"" + destPath + "\"");
}

std::string DecodeWithSystemPassword(std::string_view base64Text) {
  std::string result;
  if (!IsStrictBase64(base64Text) ||
      !BlowfishDecryptText(Base64Decode(base64Text), VelSystemPassword, result))
    throw EVelAesError("Cannot decode string with system password");
  return result;
}
