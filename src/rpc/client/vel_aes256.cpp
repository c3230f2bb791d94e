/*
 * Decrypts AES-256-CBC data whose key and IV both come from a single PBKDF2-HMAC-SHA1 derivation
 * of a password and salt, done once in the constructor. Each decryption builds a fresh OpenSSL
 * context from the stored key and IV, so one object can decrypt many independent values. The key
 * material and the in-memory plaintext buffer are wiped with OPENSSL_cleanse. Text decryption
 * works in memory and yields UTF-16; stream decryption moves data through the streams' own buffers
 * where it can, and the file forms wrap it. Strictly checked base64 strings are also decoded and
 * Blowfish-decrypted with the system password.
 */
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
#include <span>
#include <streambuf>
#include <vector>

#include "rpc/client/vel_aeskeys.h"
#include "text/vel_blowfish.h"
#include "text/vel_utils.h"

namespace {

constexpr const char* kInitError = "Error initializing AES key and vector";
constexpr const char* kDecryptError = "Error decrypting AES data";
// The PBKDF2 round count. Changing it derives a different key and IV, so data made with the old
// count would no longer decrypt.
constexpr int kIterations = 1000;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A failed allocation or init throws, and the unique_ptr has already freed any context by then.
CipherCtx NewDecryptContext(const uint8_t* key, const uint8_t* iv) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
    throw EVelAesError(kInitError);
  return ctx;
}

// One AES block. An update or the final step can emit up to this many bytes beyond its input, so
// every output area keeps this much spare room.
constexpr size_t kBlockSize = 16;

// EVP lengths are int; chunks never come near the limit, but a whole value could.
constexpr size_t kMaxUpdate = 1u << 30;

// Feeds the input in pieces of at most kMaxUpdate and appends each output at out + written, so out
// needs room for all of it. For example, 2^31 + 5 bytes go in as 2^30, 2^30 and 5.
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
  // EVP_DecryptFinal_ex checks and removes the padding of the last block; padding that does not
  // check out fails here with kDecryptError.
  if (EVP_DecryptFinal_ex(ctx, out + written, &outLen) != 1) throw EVelAesError(kDecryptError);
  written += static_cast<size_t>(outLen);
}

// The two steps of a stream, each giving the number of bytes it wrote to out.
size_t UpdateAll(EVP_CIPHER_CTX* ctx, const unsigned char* in, size_t size, unsigned char* out) {
  size_t written = 0;
  Update(ctx, in, size, out, written);
  return written;
}
// Ignores the input arguments so that both steps share the signature that decrypt expects for
// finish.
size_t FinalAll(EVP_CIPHER_CTX* ctx, const unsigned char*, size_t, unsigned char* out) {
  size_t written = 0;
  Final(ctx, out, written);
  return written;
}

const unsigned char* AsBytes(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}
unsigned char* AsBytes(char* p) {
  return reinterpret_cast<unsigned char*>(p);
}

// The get and put areas of any stream buffer, which the standard keeps protected: a pointer to a
// protected member, formed in a derived class, applies to every stream buffer. Reading from and
// writing into them is what sgetn and sputn do, without the copy.
class TStreamAreas : private std::streambuf {
 public:
  // The span from gptr to egptr holds the bytes already read into the buffer and not yet consumed.
  static std::span<const char> Readable(std::streambuf& b) {
    return {(b.*&TStreamAreas::gptr)(), (b.*&TStreamAreas::egptr)()};
  }
  static void Consume(std::streambuf& b, size_t count) {
    (b.*&TStreamAreas::gbump)(static_cast<int>(count));
  }
  // The span from pptr to epptr is the free space in the put area; it is empty when the buffer has
  // no put area.
  static std::span<char> Writable(std::streambuf& b) {
    return {(b.*&TStreamAreas::pptr)(), (b.*&TStreamAreas::epptr)()};
  }
  static void Produce(std::streambuf& b, size_t count) {
    (b.*&TStreamAreas::pbump)(static_cast<int>(count));
  }
};

// Exactly the alphabet with "=" padding only at the end: anything else is not a stored constant.
bool IsStrictBase64(std::string_view text) {
  // Base64 comes in groups of four characters, so a 6-character string is rejected before any
  // scan.
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t padding = 0;
  // At most two trailing "=" count as padding. A third one, or one in the middle, fails the
  // alphabet check below.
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
  // Guards the copies below, which split the 48 derived bytes into 32 key bytes and then 16 IV
  // bytes; that split holds only when the cipher's sizes match the member arrays.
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
  // The temporary copy is wiped, so the key bytes remain only in the members.
  OPENSSL_cleanse(derived.data(), derived.size());
}

TVelAes256::~TVelAes256() {
  OPENSSL_cleanse(key_.data(), key_.size());
  OPENSSL_cleanse(vector_.data(), vector_.size());
}

std::u16string TVelAes256::DecryptToText(std::string_view cipherText) const {
  // An empty input returns an empty string without touching OpenSSL, so it never reaches the
  // padding check.
  if (cipherText.empty()) return {};
  auto ctx = NewDecryptContext(key_.data(), vector_.data());
  // The final step may write one block beyond the update's output.
  std::vector<unsigned char> plain(cipherText.size() + 16);
  size_t written = 0;
  Update(ctx.get(), reinterpret_cast<const unsigned char*>(cipherText.data()), cipherText.size(),
         plain.data(), written);
  Final(ctx.get(), plain.data(), written);
  // The plaintext is read as little-endian UTF-16, so bytes 0x34 0x12 give 0x1234. An odd last
  // byte is dropped, so 7 bytes give 3 characters.
  std::u16string text(written / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(plain[2 * i] | (plain[2 * i + 1] << 8));
  // Wipes the whole buffer, spare bytes included, once the text holds its own copy.
  OPENSSL_cleanse(plain.data(), plain.size());
  return text;
}

void TVelAes256::DecryptStream(std::istream& source, std::ostream& dest) const {
  // An empty source writes nothing and skips the final padding check, like the empty case of
  // DecryptToText.
  if (source.peek() == std::char_traits<char>::eof()) return;
  std::streambuf& in = *source.rdbuf();
  std::streambuf& out = *dest.rdbuf();
  auto ctx = NewDecryptContext(key_.data(), vector_.data());
  // Data goes from the source's buffer, or straight from its file, to the destination's buffer
  // where they have room; only otherwise through buffers of the call's own.
  std::unique_ptr<unsigned char[]> inBuffer;
  std::unique_ptr<unsigned char[]> outBuffer;
  // Decrypts one piece with finish, which is UpdateAll or FinalAll. The output goes straight into
  // dest's put area when it has size + kBlockSize free, and otherwise into outBuffer and then
  // through sputn. A short sputn sets badbit and throws.
  const auto decrypt = [&](const unsigned char* data, size_t size,
                           size_t (*finish)(EVP_CIPHER_CTX*, const unsigned char*, size_t,
                                            unsigned char*)) {
    const std::span<char> room = TStreamAreas::Writable(out);
    if (room.size() >= size + kBlockSize) {
      TStreamAreas::Produce(out, finish(ctx.get(), data, size, AsBytes(room.data())));
      return;
    }
    // Allocated once, on first need. ChunkSize + kBlockSize covers the largest piece, because no
    // call passes more than ChunkSize.
    if (!outBuffer)
      outBuffer = std::make_unique_for_overwrite<unsigned char[]>(ChunkSize + kBlockSize);
    const size_t written = finish(ctx.get(), data, size, outBuffer.get());
    if (out.sputn(reinterpret_cast<const char*>(outBuffer.get()),
                  static_cast<std::streamsize>(written)) != static_cast<std::streamsize>(written)) {
      dest.setstate(std::ios::badbit);
      throw std::ios_base::failure("Error writing the decrypted data");
    }
  };
  // First drains what the source has already buffered, up to ChunkSize per step, and only then
  // reads more through sgetn into inBuffer.
  for (;;) {
    const std::span<const char> buffered = TStreamAreas::Readable(in);
    if (!buffered.empty()) {
      const size_t take = std::min(buffered.size(), ChunkSize);
      decrypt(AsBytes(buffered.data()), take, UpdateAll);
      // The bytes are consumed only after decrypt returns, so a throw leaves them in the source.
      TStreamAreas::Consume(in, take);
      continue;
    }
    if (!inBuffer) inBuffer = std::make_unique_for_overwrite<unsigned char[]>(ChunkSize);
    const auto got = static_cast<size_t>(
        in.sgetn(reinterpret_cast<char*>(inBuffer.get()), static_cast<std::streamsize>(ChunkSize)));
    if (got > 0) decrypt(inBuffer.get(), got, UpdateAll);
    // A read shorter than ChunkSize is taken as the end of the source.
    if (got < ChunkSize) break;
  }
  // All input has been fed, so FinalAll writes the last block's plaintext and reads nothing.
  decrypt(nullptr, 0, FinalAll);
  // Catches a dest that failed without any of the steps above throwing, such as a stream that was
  // already bad.
  if (!dest) throw std::ios_base::failure("Error writing the decrypted data");
}

void TVelAes256::DecryptFile(const std::string& sourcePath, const std::string& destPath) const {
  std::ifstream source(sourcePath, std::ios::binary);
  if (!source) throw EFOpenError(FileErrorText(sourcePath));
  // Opening dest truncates the file at once, so if decryption then throws, the file keeps whatever
  // was written before the error.
  std::ofstream dest(destPath, std::ios::binary | std::ios::trunc);
  if (!dest) throw EFOpenError(FileErrorText(destPath));
  DecryptStream(source, dest);
  // Flushing here lets a write error surface as an exception rather than be lost when the stream
  // closes.
  dest.flush();
  if (!dest) throw std::ios_base::failure("Error writing file \"" + destPath + "\"");
}

namespace {

// Bytes in memory as a stream to read from, without a copy.
class TVelMemoryStreamBuf : public std::streambuf {
 public:
  explicit TVelMemoryStreamBuf(std::string_view bytes) {
    // The const_cast only satisfies setg. No put area is set, so this buffer only reads the bytes.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

}  // namespace

void TVelAes256::DecryptToFile(std::string_view cipherText, const std::string& destPath) const {
  // The stream reads the caller's bytes in place, so they must outlive the call.
  TVelMemoryStreamBuf buffer(cipherText);
  std::istream source(&buffer);
  std::ofstream dest(destPath, std::ios::binary | std::ios::trunc);
  if (!dest) throw EFOpenError(FileErrorText(destPath));
  DecryptStream(source, dest);
  dest.flush();
  if (!dest) throw std::ios_base::failure("Error writing file \"" + destPath + "\"");
}

std::string DecodeWithSystemPassword(std::string_view base64Text) {
  std::string result;
  // A string that is not strict base64 and one that does not decrypt both end in the same error.
  if (!IsStrictBase64(base64Text) ||
      !BlowfishDecryptText(Base64Decode(base64Text), VelSystemPassword, result))
    throw EVelAesError("Cannot decode string with system password");
  return result;
}
