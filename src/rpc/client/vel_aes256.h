// AES-256-CBC decryption of the source system's stored file contents.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure of the cipher or of a stored-constant decoding; the message is shown as it stands.
class EVelAesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVelAes256 {
 public:
  static constexpr size_t ChunkSize = 65536;

  // Key and vector: the first 32 and the next 16 of 48 bytes derived with PBKDF2-HMAC-SHA1,
  // 1000 iterations, from the password and salt bytes.
  TVelAes256(std::string_view password, std::string_view salt);
  ~TVelAes256();
  TVelAes256(const TVelAes256&) = delete;
  TVelAes256& operator=(const TVelAes256&) = delete;

  // The plaintext as UTF-16LE code units; an odd last byte is dropped.
  std::u16string DecryptToText(std::string_view cipherText) const;
  // Decrypts from the source's current position to its end and appends to dest.
  void DecryptStream(std::istream& source, std::ostream& dest) const;
  // dest is created or emptied; what was written before a failure stays.
  void DecryptFile(const std::string& sourcePath, const std::string& destPath) const;
  // The same from bytes in memory (a stored file as the database returned it).
  void DecryptToFile(std::string_view cipherText, const std::string& destPath) const;

  const std::array<uint8_t, 32>& Key() const { return key_; }
  const std::array<uint8_t, 16>& Vector() const { return vector_; }

 private:
  std::array<uint8_t, 32> key_{};
  std::array<uint8_t, 16> vector_{};
};

// Base64 text enciphered with the program's system password, back to its 8-bit string.
std::string DecodeWithSystemPassword(std::string_view base64Text);
