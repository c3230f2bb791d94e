/*
 * Tests where the trust settings file is found and how its text is read. The first test sets
 * environment variables through scoped objects. An absolute XDG_CONFIG_HOME wins, a relative one
 * falls back to HOME/.config, and with neither the path is empty and reading it gives unset trust.
 * The other tests write each case's text to a temporary file. Accepted texts must parse to the
 * expected trust. Rejected ones must raise runtime_error naming the file and the offending line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/vel_trustsettings.h"
#include "support/scoped_env.h"
#include "support/source_fixture.h"

namespace {

// Both fingerprint spellings below, unbroken lowercase hex and colon-separated uppercase, must
// compare equal to a pin made from this form: 32 bytes, a SHA-256 length.
const std::string kPrint =
    "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:"
    "EE:FF";

TEST(TrustSettingsFile, BelowTheUsersConfigFolder) {
  {
    TScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    TScopedEnv home("HOME", "/home/op");
    EXPECT_EQ(TrustSettingsFile(), "/cfg/tickora-converter/trust.conf");
  }
  {
    TScopedEnv xdg("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
    TScopedEnv home("HOME", "/home/op");
    EXPECT_EQ(TrustSettingsFile(), "/home/op/.config/tickora-converter/trust.conf");
  }
  // A null value leaves the variable unset for the rest of the test.
  TScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  TScopedEnv home("HOME", nullptr);
  EXPECT_EQ(TrustSettingsFile(), "");
  EXPECT_FALSE(ReadTrustSettings(TrustSettingsFile()).IsSet());
}

TEST(ReadTrustSettings, WhatTheFileSays) {
  tickora::test::TempFolder dir("trust_settings");
  const std::string file = dir.File("trust.conf");
  struct Case {
    const char* Text;
    TVelTlsTrust Expected;
  };
  const Case cases[] = {
      {"", TVelTlsTrust()},
      {"# nothing yet\r\n\r\n", TVelTlsTrust()},
      {"fingerprint=0a1b2c3d4e5f60718293a4b5c6d7e8f900112233445566778899aabbccddeeff\n",
       TVelTlsTrust::Pinned(kPrint)},
      {"  # pinned\r\n  fingerprint = 0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:00:11:22:33:"
       "44:55:66:77:88:99:AA:BB:CC:DD:EE:FF  \r\n",
       TVelTlsTrust::Pinned(kPrint)},
      {"ca=system", TVelTlsTrust::Authority("system")},
      {"ca=/etc/ssl/company.pem\n", TVelTlsTrust::Authority("/etc/ssl/company.pem")},
      // Relative to the settings file's folder.
      {"ca=certs/../company.pem\n", TVelTlsTrust::Authority(dir.File("company.pem"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // Binary mode keeps CR LF as written, and truncating replaces the previous case's text.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Text;
    EXPECT_EQ(ReadTrustSettings(file), c.Expected);
  }
  // A missing file is no error: it reads as unset trust.
  EXPECT_FALSE(ReadTrustSettings(dir.File("missing.conf")).IsSet());
}

TEST(ReadTrustSettings, AnythingElseNamesTheFileAndLine) {
  tickora::test::TempFolder dir("trust_settings");
  const std::string file = dir.File("trust.conf");
  struct Case {
    const char* Text;
    const char* Said;
  };
  const Case cases[] = {
      {"# pin\nfingerprint=AB:CD\n", "line 2: \"AB:CD\" is no SHA-256 fingerprint"},
      {"pin="
       "AB\n",
       "line 1: expected \"fingerprint=AB:CD:...\" or \"ca=FILE\" or \"ca=system\""},
      {"ca=\n", "line 1: expected"},
      {"fingerprint\n", "line 1: expected"},
      {"ca=system\nca=/x.pem\n", "line 2: only one fingerprint or ca line may be given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Text;
    try {
      ReadTrustSettings(file);
      // Reached only if the text was accepted instead of raising.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      // rfind at position 0 checks that the message starts with the quoted file name.
      EXPECT_EQ(message.rfind("The settings file \"" + file + "\", ", 0), 0u) << message;
      EXPECT_NE(message.find(c.Said), std::string::npos) << message;
    }
  }
}

}  // namespace
