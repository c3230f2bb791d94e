/*
 * Checks that NormaliseFingerprint turns the SHA-256 fingerprint forms that operators paste into
 * one upper-case, colon-separated form, and refuses anything else with std::invalid_argument
 * quoting the input. It also checks that TVelTlsTrust reports its mode and a readable description.
 */
#include <gtest/gtest.h>

#include "rpc/client/vel_tlstrust.h"

namespace {

// 32 bytes, 95 characters with colons, with letters A-F so that the handling of letter case is
// exercised.
const std::string kPrint =
    "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
    "EE:FF";

TEST(NormaliseFingerprint, TheFormsOperatorsCopy) {
  std::string plain, lower;
  for (const char c : kPrint) {
    if (c == ':') continue;
    plain += c;
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Colons may be missing, letters may be lower case, whitespace may surround the text, and a
  // SHA256:, sha256/ or SHA-256: prefix may come first; all give the same result.
  for (const std::string& text : {kPrint, plain, lower, "  " + lower + "\n", "SHA256:" + kPrint,
                                  "sha256/" + plain, "SHA-256:" + lower}) {
    EXPECT_EQ(NormaliseFingerprint(text), kPrint) << text;
  }
}

TEST(NormaliseFingerprint, AnythingElseIsRefusedWithTheText) {
  const std::string cases[] = {
      "",
      "SHA256:",
      kPrint.substr(3),                     // 31 bytes
      kPrint + ":00",                       // 33 bytes
      kPrint.substr(0, kPrint.size() - 1),  // half a byte
      "0A1B:" + kPrint.substr(6),           // colons only in places
      "0A:1B:" + std::string(90, 'G'),
      std::string(64, 'x'),
      kPrint.substr(0, 47) + "::" + kPrint.substr(48),
  };
  // The message repeats the rejected text verbatim in quotes, empty and prefix-only input
  // included.
  for (const std::string& text : cases) {
    try {
      NormaliseFingerprint(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "\"" + text +
                    "\" is no SHA-256 fingerprint: 32 bytes in hexadecimal are "
                    "expected, like AB:CD:...");
    }
  }
}

// A default trust is unset; Authority with "system" selects the system store and keeps CaFile
// empty, while any other text is taken as a CA file path.
TEST(TlsTrust, ModesAndWhatTheyAreCalled) {
  EXPECT_FALSE(TVelTlsTrust().IsSet());
  EXPECT_EQ(TVelTlsTrust().Describe(), "no certificate check");
  const TVelTlsTrust pinned = TVelTlsTrust::Pinned(kPrint);
  EXPECT_EQ(pinned.Mode, TVelTrustMode::tmFingerprint);
  EXPECT_EQ(pinned.Describe(), "the pinned certificate SHA-256 " + kPrint);
  const TVelTlsTrust system = TVelTlsTrust::Authority("system");
  EXPECT_EQ(system.Mode, TVelTrustMode::tmAuthority);
  EXPECT_TRUE(system.CaFile.empty());
  EXPECT_EQ(system.Describe(), "the system's CA store");
  EXPECT_EQ(TVelTlsTrust::Authority("/etc/ca.pem").Describe(), "the CA file \"/etc/ca.pem\"");
  EXPECT_NE(pinned, system);
}

}  // namespace
