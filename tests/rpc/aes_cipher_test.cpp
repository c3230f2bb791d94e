/*
 * Tests TVelAes256 decryption against a ciphertext from a command-line tool and against
 * ciphertexts built by vel_test::AesEncrypt with the same cipher object. Each case goes from
 * plaintext to ciphertext and back through DecryptToText, DecryptFile, DecryptToFile or
 * DecryptStream. The cases cover sizes at and around 65536 bytes, stream positions, stream buffers
 * that deliver data in pieces, and the error and partial output of damaged input. The fixture
 * gives every test its own folder under the temporary directory and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "rpc/client/vel_aes256.h"
#include "support/vel_encrypt.h"
#include "text/vel_utils.h"

namespace {

// Reads two hex digits at a time; an odd last digit is ignored, and a pair that is not hex makes
// stoi throw.
std::string FromHex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Upper-case digits, high nibble first; accepts any range whose elements convert to uint8_t.
std::string ToHex(const auto& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The same seed gives the same bytes, so a failing size can be reproduced; each case below passes
// its own seed.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out)
    c = static_cast<char>(gen());
  return out;
}

// Gives what() of a std::exception thrown by action, or an empty string when nothing is thrown;
// exceptions of other types pass through.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class AesTest : public ::testing::Test {
 protected:
  TVelAes256 cipher{"Zrk-test-password", "salt of the test"};
  std::filesystem::path dir;

  void SetUp() override {
    // The process id plus the test name keep the folders of tests running at the same time apart.
    dir = std::filesystem::temp_directory_path() /
          ("aes_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& data) {
    const auto path = (dir / name).string();
    // The temporary ofstream truncates the file and is flushed and closed at the end of the
    // statement, before the path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Key, vector and ciphertext made by the openssl command line tool:
// openssl enc -aes-256-cbc -pbkdf2 -iter 1000 -md sha1 -S 0102030405060708 -pass pass:secret
TEST(AesGolden, MatchesOpenSslCommandLine) {
  TVelAes256 aes("secret", FromHex("0102030405060708"));
  EXPECT_EQ(ToHex(aes.Key()), "4BE77BD08547C2936E81A491CEBE2525F00C1075716E3549CAE4CE8A934D2431");
  EXPECT_EQ(ToHex(aes.Vector()), "420379691DE6B4C64EA8DF5C424CACD2");
  const auto cipherText =
      FromHex("08814d944f6a4120567a85f691169efec6aff3650c3114383d85fcd36dbfcf6c");
  // DecryptToText reads the plaintext as UTF-16LE, the form Utf16LeBytes produces in the
  // round-trip cases below.
  EXPECT_EQ(aes.DecryptToText(cipherText), u"Grüße €!");
}

TEST_F(AesTest, DecryptToTextRoundTrips) {
  struct Case {
    const char* name;
    std::string plain;
    std::u16string text;
  };
  const Case cases[] = {
      {"empty plaintext", "", u""},
      {"one block exactly", vel_test::Utf16LeBytes(u"01234567"), u"01234567"},
      {"odd last byte dropped", std::string("A\0B\0C", 5), u"AB"},
      {"surrogate pair", vel_test::Utf16LeBytes(u"x\U0001F600y"), u"x\U0001F600y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cipher.DecryptToText(vel_test::AesEncrypt(cipher, c.plain)), c.text);
  }
  // An empty ciphertext gives empty text, not the error that a one-byte ciphertext gets in the
  // next test.
  EXPECT_EQ(cipher.DecryptToText(""), u"");
}

TEST_F(AesTest, DecryptToTextFailures) {
  const std::string good = vel_test::AesEncrypt(cipher, vel_test::Utf16LeBytes(u"Hallo Welt"));
  TVelAes256 other("another password", "salt of the test");
  struct Case {
    const char* name;
    std::string cipherText;
  };
  // Two lengths that are not multiples of the 16-byte AES block, a single byte, a foreign key and
  // a damaged final block must all end in the same message.
  const Case cases[] = {
      {"length 15", good.substr(0, 15)},
      {"length 17", good + "x"},
      {"one byte", "x"},
      {"wrong key", vel_test::AesEncrypt(other, vel_test::Utf16LeBytes(u"Hallo Welt"))},
      {"last block damaged", good.substr(0, good.size() - 1) + char(good.back() ^ 0x5A)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { cipher.DecryptToText(c.cipherText); }), "Error decrypting AES data");
  }
}

TEST_F(AesTest, DecryptFileSizes) {
  // 65535 plain bytes give exactly 65536 encrypted bytes: the second read returns nothing.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{200001}}) {
    SCOPED_TRACE(size);
    const std::string plain = RandomBytes(size, static_cast<unsigned>(size));
    const std::string encrypted = vel_test::AesEncrypt(cipher, plain);
    if (size == 65535) {
      ASSERT_EQ(encrypted.size(), 65536u);
    }
    const auto source = Write("source.bin", encrypted);
    // Pre-filled destination: the check that follows fails if decryption appends to it or leaves
    // old bytes behind.
    const auto dest = Write("dest.bin", "left over from before");
    cipher.DecryptFile(source, dest);
    EXPECT_EQ(Read(dest), plain);
    // From the bytes in memory, as the database returns a stored file.
    Write("dest.bin", "left over from before");
    cipher.DecryptToFile(encrypted, dest);
    EXPECT_EQ(Read(dest), plain);
  }
}

TEST_F(AesTest, EmptySourceFileGivesEmptyDestination) {
  const auto source = Write("empty.bin", "");
  const auto dest = Write("dest.bin", "left over from before");
  // An empty source still creates the destination and leaves it empty.
  cipher.DecryptFile(source, dest);
  EXPECT_TRUE(std::filesystem::exists(dest));
  EXPECT_EQ(Read(dest), "");
}

TEST_F(AesTest, DecryptStreamStartsAtCurrentPositionAndAppends) {
  const std::string plain = RandomBytes(100000, 7);
  std::istringstream source("skip me!" + vel_test::AesEncrypt(cipher, plain));
  // Skips the eight prefix bytes, so decryption must begin at the current get position. The head
  // already written to dest must stay in front of the output.
  source.seekg(8);
  std::ostringstream dest;
  dest << "head:";
  cipher.DecryptStream(source, dest);
  EXPECT_EQ(dest.str(), "head:" + plain);
}

// Stream buffers that hand out and take in data through areas of a fixed size, so that the
// stream is decrypted from and into the buffers' own areas in pieces of any length.
class TPiecewiseIn : public std::streambuf {
 public:
  TPiecewiseIn(std::string data, size_t piece) : data_(std::move(data)), piece_(piece) {}

 protected:
  // Exposes the next piece_ bytes directly inside data_ and returns their first byte without
  // consuming it; once pos_ reaches the end it reports eof.
  int_type underflow() override {
    if (pos_ >= data_.size()) return traits_type::eof();
    const size_t take = std::min(piece_, data_.size() - pos_);
    char* p = data_.data() + pos_;
    setg(p, p, p + take);
    pos_ += take;
    return traits_type::to_int_type(*p);
  }

 private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
};

class TPiecewiseOut : public std::streambuf {
 public:
  // A zero piece gives an empty put area, so every byte goes through overflow one at a time.
  explicit TPiecewiseOut(size_t piece) : area_(piece) { Reset(); }
  std::string Text() {
    // Flushes bytes still held in the put area; the stream buffer is not asked to sync before Text
    // reads text_.
    sync();
    return text_;
  }

 protected:
  // Flushes the full area into text_ first and then stores c itself, so bytes keep their order.
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      text_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    text_.append(pbase(), pptr());
    Reset();
    return 0;
  }

 private:
  void Reset() { setp(area_.data(), area_.data() + area_.size()); }
  std::vector<char> area_;
  std::string text_;
};

TEST_F(AesTest, DecryptStreamTakesAnyPiecesOfTheStreamBuffers) {
  const std::string plain = RandomBytes(3 * 65536 + 100, 11);
  const std::string encrypted = vel_test::AesEncrypt(cipher, plain);
  // Pieces shorter than a block, not a multiple of one, a whole chunk and more.
  for (const size_t inPiece : {size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
    for (const size_t outPiece : {size_t{0}, size_t{5}, size_t{65536 + 16}, size_t{1 << 20}}) {
      SCOPED_TRACE(std::to_string(inPiece) + " in, " + std::to_string(outPiece) + " out");
      TPiecewiseIn in(encrypted, inPiece);
      TPiecewiseOut out(outPiece);
      std::istream source(&in);
      std::ostream dest(&out);
      cipher.DecryptStream(source, dest);
      EXPECT_EQ(out.Text(), plain);
    }
  }
}

TEST_F(AesTest, StreamAtItsEndWritesNothing) {
  std::istringstream source(vel_test::AesEncrypt(cipher, "data"));
  // Positioned at its end, the stream yields no bytes, and the test expects empty output and no
  // error.
  source.seekg(0, std::ios::end);
  std::ostringstream dest;
  cipher.DecryptStream(source, dest);
  EXPECT_EQ(dest.str(), "");
}

TEST_F(AesTest, CorruptFileFailsAndKeepsWhatWasWritten) {
  const std::string plain = RandomBytes(3 * 65536, 3);
  std::string encrypted = vel_test::AesEncrypt(cipher, plain);
  encrypted.pop_back();  // no longer a multiple of 16
  const auto source = Write("corrupt.bin", encrypted);
  const auto dest = (dir / "dest.bin").string();
  // Both DecryptFile and DecryptToFile are tried, each on a freshly removed destination.
  for (const bool fromMemory : {false, true}) {
    SCOPED_TRACE(fromMemory);
    std::filesystem::remove(dest);
    EXPECT_EQ(ErrorOf([&] {
                if (fromMemory) {
                  cipher.DecryptToFile(encrypted, dest);
                } else {
                  cipher.DecryptFile(source, dest);
                }
              }),
              "Error decrypting AES data");
    const std::string written = Read(dest);
    // With 3 * 65536 plain bytes, at least the first two 65536-byte pieces must be on disk before
    // the error, and what is there must be a prefix of the plaintext.
    EXPECT_GE(written.size(), 2u * 65536u);
    EXPECT_EQ(written, plain.substr(0, written.size()));
  }
}

TEST_F(AesTest, UnopenableFilesRaiseFileErrors) {
  const auto source = Write("source.bin", vel_test::AesEncrypt(cipher, "abc"));
  // The missing source must throw before the destination is created.
  EXPECT_THROW(cipher.DecryptFile((dir / "missing.bin").string(), (dir / "out.bin").string()),
               EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  // A destination inside missing folders fails on opening as well.
  EXPECT_THROW(cipher.DecryptFile(source, (dir / "no" / "such" / "dir.bin").string()), EFOpenError);
}

}  // namespace
