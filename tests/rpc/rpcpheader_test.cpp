/*
 * Checks the RPCP header line: its default state, its exact byte layout against a line written out
 * by hand, the escaping of line feeds and backslashes across the whole encoded line, the string
 * length limits, and how Decode treats letter case, trailing bytes, flags, truncation and bad
 * input. Integers travel as four little-endian bytes, and strings as a one-byte length followed by
 * their bytes. On every failure tested here, Decode leaves the header equal to a
 * default-constructed one.
 */
#include "rpc/client/vel_rpcpheader.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// A call request as the client fills it, and its bytes written out by hand.
TVelRpcpHeader SampleRequest() {
  TVelRpcpHeader h;
  h.Command = TVelRpcpHeader::cmdCall;
  h.KeepAlive = true;
  h.ContentLength = 4;
  h.Method = "RpcGroups.Lock";
  h.Username = "u";
  h.Password = "p";
  h.Client = "MERIDAN RPC Client 1.0.0 build 1";
  h.Timeout = 30000;
  return h;
}

// clang-format off
const std::string kSampleLine =
    "RPCP" "1.0" "\x03" "\x00" "\x01"s      // magic, version, command, compressed, keep-alive
    "\x04\x00\x00\x00"s                     // ContentLength
    "\x00\x00\x00\x00"s                     // Status
    "\x00"s                                 // Message
    "\x0e" "RpcGroups.Lock"s                // Method
    "\x00"s                                 // FileName
    "\x01" "u" "\x01" "p"s                  // Username, Password
    "\x20" "MERIDAN RPC Client 1.0.0 build 1"s
    "\x30\x75\x00\x00"s;                    // Timeout 30000
// clang-format on

}  // namespace

TEST(RpcpHeader, ClearSetsDefaults) {
  TVelRpcpHeader h = SampleRequest();
  h.Status = 5;
  h.Compressed = true;
  h.Message = "x";
  h.FileName = "f";
  h.Clear();
  EXPECT_EQ(h.Version, "1.0");
  EXPECT_EQ(h.Command, 0);
  EXPECT_FALSE(h.Compressed);
  EXPECT_FALSE(h.KeepAlive);
  EXPECT_EQ(h.ContentLength, 0);
  EXPECT_EQ(h.Status, 0);
  EXPECT_EQ(h.Timeout, 60000);
  for (const std::string* s :
       {&h.Message, &h.Method, &h.FileName, &h.Username, &h.Password, &h.Client})
    EXPECT_TRUE(s->empty());
  // Comparing with a fresh header shows that Clear leaves behind no field that the checks above
  // might miss.
  EXPECT_EQ(h, TVelRpcpHeader());
}

TEST(RpcpHeader, EncodesTheGoldenLayout) {
  std::string line;
  ASSERT_TRUE(SampleRequest().Encode(line));
  EXPECT_EQ(line, kSampleLine);
  // The four strings add 14, 1, 1 and 32 bytes, so FixedSize counts everything else: 22 bytes of
  // magic, version, command, flags, the two integers and the timeout, plus the six length bytes,
  // 28 in all.
  EXPECT_EQ(line.size(), TVelRpcpHeader::FixedSize + 14 + 1 + 1 + 32);

  TVelRpcpHeader decoded;
  ASSERT_TRUE(decoded.Decode(kSampleLine));
  EXPECT_EQ(decoded, SampleRequest());
}

TEST(RpcpHeader, EscapesLineFeedAndBackslashAnywhere) {
  TVelRpcpHeader h = SampleRequest();
  h.Method = "a\nb\\c\r\0d"s;
  h.Password = "\\n";
  h.ContentLength = 0x5C0A;  // both special bytes inside an integer
  h.Status = 10;
  std::string line;
  ASSERT_TRUE(h.Encode(line));
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // Carriage return and NUL pass through unescaped; only line feed and backslash gain a backslash.
  EXPECT_NE(line.find("a\\nb\\\\c\r\0d"s), std::string::npos);
  EXPECT_NE(line.find("\\n\\\\\x00\x00"s), std::string::npos);  // ContentLength, little-endian
  // The length byte counts the two raw bytes, not the three written after escaping.
  EXPECT_NE(line.find("\x02\\\\n"s), std::string::npos);        // Password: length 2, then escaped

  TVelRpcpHeader decoded;
  ASSERT_TRUE(decoded.Decode(line));
  // Decode must read lengths against the unescaped bytes for the header to come back unchanged.
  EXPECT_EQ(decoded, h);
}

TEST(RpcpHeader, EncodeRefusesLongStrings) {
  const std::string max(TVelRpcpHeader::MaxStringLength, 'x');
  const std::string tooLong(TVelRpcpHeader::MaxStringLength + 1, 'x');
  std::string TVelRpcpHeader::*const fields[] = {
      &TVelRpcpHeader::Message,  &TVelRpcpHeader::Method,   &TVelRpcpHeader::FileName,
      &TVelRpcpHeader::Username, &TVelRpcpHeader::Password, &TVelRpcpHeader::Client};
  for (auto field : fields) {
    TVelRpcpHeader h = SampleRequest();
    std::string line = "stale";
    // A string of exactly MaxStringLength bytes is still accepted and must round-trip, in each of
    // the six string fields.
    h.*field = max;
    ASSERT_TRUE(h.Encode(line));
    TVelRpcpHeader decoded;
    ASSERT_TRUE(decoded.Decode(line));
    EXPECT_EQ(decoded.*field, max);

    h.*field = tooLong;
    // A failing Encode must empty the line, even though it holds the successful encoding from just
    // before.
    EXPECT_FALSE(h.Encode(line));
    EXPECT_TRUE(line.empty());
  }
  TVelRpcpHeader badVersion = SampleRequest();
  // The version takes three bytes in the layout, and a longer one makes Encode fail.
  badVersion.Version = "1.00";
  std::string line;
  EXPECT_FALSE(badVersion.Encode(line));
}

TEST(RpcpHeader, DecodeAcceptsLowerCaseMagicAndIgnoresTrailingBytes) {
  TVelRpcpHeader h;
  // The magic is compared without regard to letter case, and bytes after the Timeout are ignored.
  ASSERT_TRUE(h.Decode("rpcp" + kSampleLine.substr(4) + "trailing"));
  EXPECT_EQ(h, SampleRequest());
  ASSERT_TRUE(h.Decode("RpCp" + kSampleLine.substr(4)));
}

TEST(RpcpHeader, DecodeReadsAnyNonZeroFlagAsTrue) {
  std::string raw = kSampleLine;
  // Offsets 8 and 9 are the compressed and keep-alive flags, after four bytes of magic, three of
  // version and one of command.
  raw[8] = 7;
  raw[9] = static_cast<char>(0xFF);
  TVelRpcpHeader h;
  ASSERT_TRUE(h.Decode(raw));
  EXPECT_TRUE(h.Compressed);
  EXPECT_TRUE(h.KeepAlive);
}

TEST(RpcpHeader, DecodeRejectsAndClears) {
  struct Case {
    const char* what;
    std::string line;
  };
  // Dropping one byte from the sample, as in the lower-position case, shifts every field, so the
  // version bytes no longer read as "1.0".
  const Case cases[] = {
      {"empty", ""},
      {"only a backslash", "\\"},
      {"wrong magic", "RPCQ" + kSampleLine.substr(4)},
      {"version 1.1", "RPCP1.1" + kSampleLine.substr(7)},
      {"version in lower position", "RPCP" + kSampleLine.substr(5)},
      {"garbage", "HTTP/1.1 200 OK\r"},
  };
  for (const Case& c : cases) {
    TVelRpcpHeader h = SampleRequest();
    EXPECT_FALSE(h.Decode(c.line)) << c.what;
    // A failed Decode resets the header to defaults instead of keeping the fields from
    // SampleRequest or from a partial read.
    EXPECT_EQ(h, TVelRpcpHeader()) << c.what;
  }
}

TEST(RpcpHeader, DecodeRejectsEveryTruncation) {
  // Cut anywhere, including inside the final Timeout, the line must be refused.
  for (size_t size = 0; size < kSampleLine.size(); ++size) {
    TVelRpcpHeader h = SampleRequest();
    // Every prefix shorter than the full line is refused, so no field, the final four-byte Timeout
    // included, may be read past the end.
    EXPECT_FALSE(h.Decode(std::string_view(kSampleLine).substr(0, size))) << size;
    EXPECT_EQ(h, TVelRpcpHeader()) << size;
  }
  // A string whose length byte promises more than the line holds.
  std::string raw = kSampleLine;
  // Offset 19 follows the ten bytes of magic, version, command and flags, the two four-byte
  // integers, and Message's length byte at 18.
  raw[19] = static_cast<char>(0xFF);  // Method's length byte
  TVelRpcpHeader h;
  EXPECT_FALSE(h.Decode(raw));
}

TEST(RpcpHeader, UnescapeRules) {
  struct Case {
    std::string line, raw;
  };
  // Three backslashes give one: the first pair becomes a backslash and the lone last one is
  // dropped; an escaped backslash followed by n stays a backslash and a letter.
  const Case cases[] = {
      {"plain", "plain"},   {"a\\nb", "a\nb"},
      {"a\\\\b", "a\\b"},   {"a\\xb", "axb"},  // any other escaped byte stands for itself
      {"a\\\\nb", "a\\nb"}, {"ab\\", "ab"},    // lone trailing backslash dropped
      {"\\\\\\", "\\"},     {"\r\0"s, "\r\0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RpcpUnescape(c.line), c.raw) << c.line;
  }
  // Escaping and then unescaping must give back every raw string, the CR and NUL case included.
  for (const Case& c : cases)
    EXPECT_EQ(RpcpUnescape(RpcpEscape(c.raw)), c.raw);
}

TEST(RpcpHeader, ResponseWithStatusAndMessage) {
  TVelRpcpHeader h;
  h.Command = TVelRpcpHeader::cmdResponse;
  h.Status = 701;
  h.Message = "Das Objekt ist gesperrt: \xe4";
  h.FileName = "report.pdf";
  h.ContentLength = -1;
  std::string line;
  ASSERT_TRUE(h.Encode(line));
  // Status follows ContentLength at offset 14; 701 is 0x2BD, so its little-endian bytes are BD 02
  // 00 00.
  EXPECT_EQ(line.substr(14, 4), "\xbd\x02\x00\x00"s);
  // ContentLength at offset 10 carries -1 as four FF bytes.
  EXPECT_EQ(line.substr(10, 4), "\xff\xff\xff\xff"s);
  TVelRpcpHeader decoded;
  ASSERT_TRUE(decoded.Decode(line));
  EXPECT_EQ(decoded, h);
}
