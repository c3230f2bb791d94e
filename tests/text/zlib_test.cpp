/*
 * Tests the zlib helpers from vel_utils.h against zlib itself: compressed output is checked with
 * zlib's one-shot uncompress, and streams built by hand drive the decompression checks. SampleData
 * makes repeatable input, ZeroBomb builds a stream that expands a thousandfold, and ErrorOf
 * captures exception messages for exact comparison. Further tests cover compressing from a stream
 * whose read position was moved and decompressing files in a temporary folder. ZlibFileTest
 * creates that folder for each test and removes it afterwards; the file tests also check that
 * decompressing onto the source is refused and that failures leave no output.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "text/vel_utils.h"

namespace fs = std::filesystem;

namespace {

std::string SampleData(size_t size) {
  // The fixed seed makes every run produce the same bytes, so failures and compressed sizes can be
  // reproduced.
  std::mt19937 random(42);
  std::string data;
  data.reserve(size);
  // Half repetitive text, half noise, so that both deflate paths are exercised.
  while (data.size() < size) {
    data +=
        "Ticket 4711: R\xFC"
        "ckfrage zum Angebot\r\n";
    for (int i = 0; i < 40; ++i)
      data.push_back(static_cast<char>(random()));
  }
  // The last round can overshoot, so the data is cut to exactly size bytes, which leaves a single
  // byte for a size of 1.
  data.resize(size);
  return data;
}

// Independent check with zlib's one-shot inflate.
std::string Uncompress(const std::string& compressed, size_t size) {
  std::string out(size, '\0');
  // uncompress reads the buffer capacity from length and writes back the number of bytes it
  // produced. Output beyond size makes it return Z_BUF_ERROR, so size must be at least the true
  // length.
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(compressed.data()),
                       static_cast<uLong>(compressed.size())),
            Z_OK);
  // The string is trimmed to what was produced; an empty stream with a capacity of 10 ends at
  // length 0.
  out.resize(length);
  return out;
}

TEST(ZlibText, RoundTripsAndProducesAZlibStreamAtLevel1) {
  // The sizes range from a single byte past the 32 KiB deflate window up to a megabyte, so both
  // short and multi-block streams are covered.
  for (const size_t size : {size_t{1}, size_t{100}, size_t{32768}, size_t{1000000}}) {
    const std::string data = SampleData(size);
    const std::string compressed = ZCompressText(data);
    ASSERT_GE(compressed.size(), 2u);
    // 0x78 means deflate with a 32 KiB window, and a second byte of 0x01 carries the fastest-level
    // flag with a valid header check, which is the header zlib writes for level 1.
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x01);  // level 1 header
    EXPECT_EQ(Uncompress(compressed, size), data);
    EXPECT_EQ(ZDecompressText(compressed), data);
  }
}

TEST(ZlibText, EmptyStaysEmpty) {
  // Empty input gives empty output in both directions, rather than a stream holding only a header
  // and checksum.
  EXPECT_EQ(ZCompressText(""), "");
  EXPECT_EQ(ZDecompressText(""), "");
}

TEST(ZlibText, HighlyCompressibleDataExpandsFully) {
  // Five million equal bytes compress to a tiny stream, so the output has to grow far beyond any
  // small multiple of the input size.
  const std::string data(5000000, 'a');
  EXPECT_EQ(ZDecompressText(ZCompressText(data)), data);
}

TEST(ZlibText, CorruptOrTruncatedStreamRaises) {
  const std::string compressed = ZCompressText(SampleData(10000));
  std::string corrupt = compressed;
  // Flipping two middle bytes damages the deflate data, and cutting the last 10 bytes removes the
  // four-byte Adler-32 trailer and more. Flipping a single bit of the final byte corrupts only the
  // checksum, and that must still raise.
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt[corrupt.size() / 2 + 1] ^= 0x55;
  EXPECT_THROW(ZDecompressText(corrupt), EZDecompressionError);
  EXPECT_THROW(ZDecompressText(compressed.substr(0, compressed.size() - 10)), EZDecompressionError);
  EXPECT_THROW(ZDecompressText("not zlib at all"), EZDecompressionError);
  std::string badChecksum = compressed;
  badChecksum.back() ^= 1;
  EXPECT_THROW(ZDecompressText(badChecksum), EZDecompressionError);
}

// The zlib stream of size zero bytes, built piecewise so that the test never holds the data.
std::string ZeroBomb(size_t size) {
  // Level 9 and a single 64 KiB zero buffer, fed again and again, keep memory small. The inner
  // loop drains deflate whenever the output buffer fills. For the last chunk it passes Z_FINISH
  // and keeps calling until Z_STREAM_END, because finishing can take several calls.
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  const std::string zeros(65536, '\0');
  std::string out, buffer(65536, '\0');
  for (size_t left = size; left > 0;) {
    const size_t take = std::min(left, zeros.size());
    left -= take;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(take);
    int rc;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || (left == 0 && rc != Z_STREAM_END));
  }
  deflateEnd(&stream);
  return out;
}

// What fn throws, "" when it throws nothing.
template <class Fn>
std::string ErrorOf(Fn&& fn) {
  // Only exceptions derived from std::exception are caught; any other kind escapes and fails the
  // test.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(ZlibText, OutputBeyondTheLimitRaisesAtOnce) {
  constexpr size_t kBomb = 10 * 1024 * 1024;
  const std::string bomb = ZeroBomb(kBomb);
  // 10 MiB of zeros must compress to under 20000 bytes, so the limit is tested against a large
  // expansion.
  ASSERT_LT(bomb.size(), 20000u);  // a thousandfold expansion
  // The message gives the limit in bytes: 1024 * 1024 = 1048576.
  EXPECT_EQ(ErrorOf([&] { ZDecompressText(bomb, 1024 * 1024); }),
            "Decompressed data exceeds the limit of 1048576 bytes");
  // One byte under the true size fails and exactly the true size succeeds, so the limit is
  // inclusive.
  EXPECT_THROW(ZDecompressText(bomb, kBomb - 1), EZDecompressionError);
  EXPECT_EQ(ZDecompressText(bomb, kBomb), std::string(kBomb, '\0'));
  // The limit applies to the output, not to the input.
  const std::string noise = SampleData(300000);
  // Random-looking data compresses poorly, yet a limit equal to the plain size still passes, which
  // shows that the limit counts output bytes.
  EXPECT_EQ(ZDecompressText(ZCompressText(noise), noise.size()), noise);
}

TEST(ZlibStream, CompressesFromPositionZero) {
  const std::string data = SampleData(100000);
  std::stringstream source(data);
  // The result must equal all of data despite the read position at 500, so compression starts from
  // the beginning of the source.
  source.seekg(500);  // must not matter
  std::stringstream dest;
  ASSERT_TRUE(ZCompressStream(source, dest));
  EXPECT_EQ(ZDecompressText(dest.str()), data);
}

TEST(ZlibStream, EmptySourceGivesAValidEmptyStream) {
  std::stringstream source, dest;
  ASSERT_TRUE(ZCompressStream(source, dest));
  // Unlike ZCompressText, an empty stream source yields a complete zlib stream with a header and
  // checksum, which uncompress turns into zero bytes.
  EXPECT_FALSE(dest.str().empty());
  EXPECT_EQ(Uncompress(dest.str(), 10), "");
}

class ZlibFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/vel_zlib_XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern's own buffer is passed. The
    // trailing slash on root_ lets file names be appended directly.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  // remove_all deletes the folder with everything the test wrote into it.
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(ZlibFileTest, DecompressFile) {
  const std::string data = SampleData(300000);
  ASSERT_TRUE(WriteStringToFile(root_ + "in.z", ZCompressText(data)));
  EXPECT_TRUE(ZDecompressFile(root_ + "in.z", root_ + "out"));
  EXPECT_EQ(ReadFileToString(root_ + "out"), data);
  // Onto itself: refused, the source stays.
  EXPECT_FALSE(ZDecompressFile(root_ + "in.z", root_ + "./in.z"));
  EXPECT_EQ(ZDecompressText(ReadFileToString(root_ + "in.z")), data);
}

TEST_F(ZlibFileTest, OutputBeyondTheLimitRaisesAndLeavesNoOutput) {
  constexpr size_t kBomb = 10 * 1024 * 1024;
  ASSERT_TRUE(WriteStringToFile(root_ + "bomb.z", ZeroBomb(kBomb)));
  EXPECT_EQ(ErrorOf([&] { ZDecompressFile(root_ + "bomb.z", root_ + "out", 1024 * 1024); }),
            "Decompressed data exceeds the limit of 1048576 bytes");
  // A failed limit check must leave no partial output file behind.
  EXPECT_FALSE(fs::exists(root_ + "out"));
  EXPECT_TRUE(ZDecompressFile(root_ + "bomb.z", root_ + "out", kBomb));
  EXPECT_EQ(fs::file_size(root_ + "out"), kBomb);
}

TEST_F(ZlibFileTest, MissingOrCorruptSourceGivesFalseAndNoOutput) {
  EXPECT_FALSE(ZDecompressFile(root_ + "missing", root_ + "out"));
  EXPECT_FALSE(fs::exists(root_ + "out"));
  const std::string compressed = ZCompressText(SampleData(300000));
  ASSERT_TRUE(WriteStringToFile(root_ + "cut.z", compressed.substr(0, compressed.size() / 2)));
  EXPECT_FALSE(ZDecompressFile(root_ + "cut.z", root_ + "out"));
  EXPECT_FALSE(fs::exists(root_ + "out"));
  ASSERT_TRUE(WriteStringToFile(root_ + "junk.z", "junk"));
  EXPECT_FALSE(ZDecompressFile(root_ + "junk.z", root_ + "out"));
  // A destination inside a folder that does not exist also gives false and does not throw.
  EXPECT_FALSE(ZDecompressFile(root_ + "junk.z", root_ + "no/folder/out"));
}

}  // namespace
