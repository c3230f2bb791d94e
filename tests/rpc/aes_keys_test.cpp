/*
 * Tests how the AES password and salt are chosen and encoded. They come from compiled constants
 * decoded with the system password, from a key file in the program folder or a system folder, or
 * from environment variables. LoadAesSecrets takes the two folders and returns the secrets along
 * with a text naming their origin. The environment wins over the program folder's key file, which
 * wins over the system folder's, which wins over the constants. Operator values are turned from
 * UTF-8 into Windows-1252 before use, and failure messages are checked to keep the secret out of
 * them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "support/vel_encrypt.h"
#include "text/vel_blowfish.h"
#include "text/vel_utils.h"

namespace {

TEST(StoredConstants, HaveTheStoredShapeAndDecode) {
  // Exactly 32 upper-case hex digits.
  EXPECT_EQ(std::string(VelSystemPassword).size(), 32u);
  EXPECT_EQ(std::string(VelSystemPassword).find_first_not_of("0123456789ABCDEF"),
            std::string::npos);
  ASSERT_EQ(std::string(VelStoredAesPassword).size(), 44u);
  // 24 Base64 characters with one padding character hold 17 bytes.
  ASSERT_EQ(std::string(VelStoredAesSalt).size(), 24u);
  EXPECT_EQ(std::string(VelStoredAesSalt).substr(22), "k=");  // one "=" of padding

  const TVelAesSecrets secrets = DefaultAesSecrets();
  EXPECT_EQ(secrets.Password, "Zrk!Tickora#Files-AES256/Key:2026");
  EXPECT_EQ(secrets.Salt, "Tickora.Salt-0x17");
}

TEST(StoredConstants, DecodeWithSystemPasswordRoundTripsEveryTailLength) {
  // Lengths 0 to 24 cover whole blocks and every partial final block.
  std::string plain;
  for (int length = 0; length <= 24; ++length) {
    SCOPED_TRACE(length);
    // This Blowfish text form adds no padding, so the enciphered text is exactly as long as the
    // plain one, a partial final block included.
    const std::string enciphered = vel_test::BlowfishEncryptText(plain, VelSystemPassword);
    ASSERT_EQ(enciphered.size(), plain.size());
    // Length 0 is skipped because DecodeWithSystemPassword refuses empty text, as
    // BadTextFailsWithTheMessage expects.
    if (length > 0) {
      EXPECT_EQ(DecodeWithSystemPassword(Base64Encode(enciphered, false)), plain);
    }
    plain.push_back(static_cast<char>('a' + length));
  }
}

TEST(StoredConstants, PartialBlockIsAStreamOverTheLastChainingBlock) {
  // A bit flipped in the final partial block flips exactly that bit of the result and nothing
  // else; a bit flipped in a full block garbles that block (CBC) and flips one in the next.
  const std::string plain = "0123456789ABCDEFxyz";  // two full blocks and three bytes
  const std::string enciphered = vel_test::BlowfishEncryptText(plain, "key");
  std::string out;
  std::string damaged = enciphered;
  // Index 17 lies in the three-byte tail, after the two 8-byte blocks.
  damaged[17] ^= 0x04;
  ASSERT_TRUE(BlowfishDecryptText(damaged, "key", out));
  std::string expected = plain;
  expected[17] ^= 0x04;
  EXPECT_EQ(out, expected);

  damaged = enciphered;
  // Index 2 is in the first block; its chaining effect lands on index 10, the same position in the
  // second block.
  damaged[2] ^= 0x01;
  ASSERT_TRUE(BlowfishDecryptText(damaged, "key", out));
  EXPECT_NE(out.substr(0, 8), plain.substr(0, 8));
  EXPECT_EQ(static_cast<uint8_t>(out[10] ^ plain[10]), 0x01);
  EXPECT_EQ(out.substr(16), "xyz");  // the tail depends on the last full block only

  // Decryption with a wrong key still reports success; only the resulting text differs.
  ASSERT_TRUE(BlowfishDecryptText(enciphered, "other key", out));
  EXPECT_NE(out, plain);
}

TEST(StoredConstants, BadTextFailsWithTheMessage) {
  // Empty text, text of a bad length, a character outside Base64, padding only, a line break, and
  // padding inside the text all give the same error.
  for (const char* text : {"", "abc", "ab!d", "====", "QUJD\nQUJD", "QU=D"}) {
    SCOPED_TRACE(text);
    try {
      DecodeWithSystemPassword(text);
      ADD_FAILURE() << "no error";
    } catch (const EVelAesError& e) {
      EXPECT_STREQ(e.what(), "Cannot decode string with system password");
    }
  }
}

// The operator's override of the compiled password and salt.
class AesOverrideTest : public ::testing::Test {
 protected:
  // The program folder and the system-wide folder of the key file.
  std::filesystem::path dir, system;
  void SetUp() override {
    // Clears both variables, which the environment or an earlier test may have set, so that each
    // test starts from the key files and constants alone.
    unsetenv(VelAesPasswordVariable);
    unsetenv(VelAesSaltVariable);
    dir = std::filesystem::temp_directory_path() /
          ("aes_keys_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    system = dir / "etc";
    std::filesystem::create_directories(system);
  }
  void TearDown() override {
    unsetenv(VelAesPasswordVariable);
    unsetenv(VelAesSaltVariable);
    std::filesystem::remove_all(dir);
  }
  // A key file readable by its owner only, unless mode says otherwise.
  void WriteKeyFile(const std::string& text, mode_t mode = 0600,
                    const std::filesystem::path& folder = {}) {
    // An empty folder argument means the program folder; the file name is always
    // VelAesKeyFileName.
    const std::filesystem::path file = (folder.empty() ? dir : folder) / VelAesKeyFileName;
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
  }
  // The program folder is passed first and the system folder second.
  TVelAesSecrets Load() { return LoadAesSecrets(dir.string(), system.string()); }
  std::string ErrorOfLoad() {
    try {
      Load();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(AesOverrideTest, WithoutOverrideTheConstantsApply) {
  const auto secrets = Load();
  const auto defaults = DefaultAesSecrets();
  EXPECT_EQ(secrets.Password, defaults.Password);
  EXPECT_EQ(secrets.Salt, defaults.Salt);
  EXPECT_EQ(secrets.Origin, "the program's own");
}

TEST_F(AesOverrideTest, KeyFileOverridesTheConstants) {
  // The comment line, the CR LF endings and the empty line are ignored. A value runs from the
  // first '=' to the end of the line, so a later '=' and a trailing blank are kept.
  WriteKeyFile("# site secrets\r\npassword=p=w with blanks \r\n\r\nsalt=S1\r\n");
  const auto secrets = Load();
  EXPECT_EQ(secrets.Password, "p=w with blanks ");
  EXPECT_EQ(secrets.Salt, "S1");
  // Origin quotes the full path of the key file that was used.
  EXPECT_EQ(secrets.Origin, "the key file \"" + (dir / VelAesKeyFileName).string() + "\"");
}

TEST_F(AesOverrideTest, TheSystemFolderComesAfterTheProgramFolder) {
  // At first only the system folder has a key file, so it is used; the program-folder file written
  // next then takes precedence.
  WriteKeyFile("password=etc\nsalt=etc\n", 0600, system);
  EXPECT_EQ(Load().Password, "etc");
  WriteKeyFile("password=app\nsalt=app\n");
  EXPECT_EQ(Load().Password, "app");
  // No system folder: the constants.
  std::filesystem::remove(dir / VelAesKeyFileName);
  // With an empty system folder argument, the key file still lying there is not read.
  EXPECT_EQ(LoadAesSecrets(dir.string(), "").Password, DefaultAesSecrets().Password);
}

TEST_F(AesOverrideTest, AKeyFileOthersMayReadIsRefused) {
  struct Case {
    mode_t Mode;
    bool Refused;
  };
  // Only read permission for group or others makes the file refused: 0620 gives the group write
  // only and passes, while 0640 and 0604 fail.
  const Case cases[] = {{0600, false}, {0400, false}, {0620, false}, {0700, false},
                        {0640, true},  {0604, true},  {0644, true},  {0444, true}};
  for (const Case& c : cases) {
    for (const std::filesystem::path& folder : {dir, system}) {
      SCOPED_TRACE(std::to_string(c.Mode) + " in " + folder.string());
      // Both folders are emptied so that only the file written for this case can be found.
      std::filesystem::remove(dir / VelAesKeyFileName);
      std::filesystem::remove(system / VelAesKeyFileName);
      WriteKeyFile("password=TopSecret4\nsalt=x\n", c.Mode, folder);
      const std::string error = ErrorOfLoad();
      if (c.Refused) {
        const std::string file = (folder / VelAesKeyFileName).string();
        char mode[8];
        // The message shows the mode as four octal digits, for example 0640.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.Mode));
        EXPECT_EQ(error, "The key file \"" + file +
                             "\" may be read by others than its owner (permissions " + mode +
                             "); it is not used. Make it readable only by its owner: chmod 600 \"" +
                             file + "\"");
      } else {
        EXPECT_EQ(error, "");
        EXPECT_EQ(Load().Password, "TopSecret4");
      }
    }
  }
}

TEST_F(AesOverrideTest, EnvironmentWinsOverTheKeyFile) {
  WriteKeyFile("password=file\nsalt=file\n");
  // The third argument 1 replaces any value already set.
  setenv(VelAesPasswordVariable, "env-password", 1);
  setenv(VelAesSaltVariable, "env-salt", 1);
  const auto secrets = Load();
  EXPECT_EQ(secrets.Password, "env-password");
  EXPECT_EQ(secrets.Salt, "env-salt");
}

// The source system derived its key from Windows-1252 bytes; operators type UTF-8.
TEST(OperatorSecret, Utf8TextBecomesWindows1252AndOtherBytesStay) {
  struct Case {
    const char* Typed;
    const char* Used;
  };
  const Case cases[] = {
      {"plain ASCII ?", "plain ASCII ?"},
      {"Salz\xE2\x82\xAC", "Salz\x80"},  // euro sign
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e"},                     // umlaut and sharp s
      {"a\xCC\x88", "\xE4"},     // decomposed a-umlaut
      {"Salz\x80", "Salz\x80"},  // not UTF-8: the bytes
      {"Gr\xFC\xDF"
       "e",
       "Gr\xFC\xDF"
       "e"},  // Latin-1 terminal
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed);
    EXPECT_EQ(OperatorSecretToCp1252(c.Typed, "The salt"), c.Used);
  }
  try {
    OperatorSecretToCp1252("check \xE2\x9C\x93", "The AES salt from somewhere");
    ADD_FAILURE() << "no error";
  } catch (const EVelAesError& e) {
    EXPECT_STREQ(e.what(),
                 "The AES salt from somewhere holds a character that Windows-1252, the source "
                 "system's code page, does not have");
  }
}

TEST_F(AesOverrideTest, EnvironmentAndKeyFileValuesAreConverted) {
  setenv(VelAesPasswordVariable, "Schl\xC3\xBCssel", 1);
  setenv(VelAesSaltVariable, "\xE2\x82\xAC-17", 1);
  TVelAesSecrets secrets = Load();
  EXPECT_EQ(secrets.Password, "Schl\xFCssel");
  EXPECT_EQ(secrets.Salt, "\x80-17");
  unsetenv(VelAesPasswordVariable);
  unsetenv(VelAesSaltVariable);
  // The key file starts with a UTF-8 byte order mark, which must not become part of the first key
  // name.
  WriteKeyFile("\xEF\xBB\xBFpassword=Schl\xC3\xBCssel\nsalt=\xE2\x82\xAC-17\n");
  secrets = Load();
  EXPECT_EQ(secrets.Password, "Schl\xFCssel");
  EXPECT_EQ(secrets.Salt, "\x80-17");
  // A character the code page lacks is named as what it is, never shown.
  WriteKeyFile("password=x\nsalt=\xE2\x9C\x93\n");
  const std::string error = ErrorOfLoad();
  // rfind at position 0 checks that the message begins with the name of the value, the same kind
  // of name OperatorSecretToCp1252 takes as its second argument.
  EXPECT_EQ(error.rfind("The AES salt from the key file", 0), 0u) << error;
  EXPECT_EQ(error.find("\xE2\x9C\x93"), std::string::npos);
}

TEST_F(AesOverrideTest, HalfGivenOverridesFailWithoutShowingTheSecret) {
  // A password without a salt: the message must name the missing salt variable.
  setenv(VelAesPasswordVariable, "TopSecret1", 1);
  std::string error = ErrorOfLoad();
  EXPECT_NE(error.find(VelAesSaltVariable), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret1"), std::string::npos);
  unsetenv(VelAesPasswordVariable);

  WriteKeyFile("password=TopSecret2\n");
  error = ErrorOfLoad();
  EXPECT_NE(error.find("must set both"), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret2"), std::string::npos);

  // A line without '=' is rejected with a message containing "only", and that message must not
  // echo the line, which here repeats the password.
  WriteKeyFile("password=TopSecret3\nsalt=x\nTopSecret3\n");
  error = ErrorOfLoad();
  EXPECT_NE(error.find("only"), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret3"), std::string::npos);
}

TEST_F(AesOverrideTest, OverriddenSecretsDecryptWhatTheyEncrypted) {
  setenv(VelAesPasswordVariable, "site password", 1);
  setenv(VelAesSaltVariable, "site salt", 1);
  const auto secrets = Load();
  TVelAes256 site(secrets.Password, secrets.Salt);
  TVelAes256 compiled(DefaultAesSecrets().Password, DefaultAesSecrets().Salt);
  const std::string body = vel_test::AesEncrypt(site, vel_test::Utf16LeBytes(u"<p>Hallo</p>"));
  EXPECT_EQ(site.DecryptToText(body), u"<p>Hallo</p>");
  // The compiled secrets derive a different key, so the site's ciphertext fails to decrypt, and
  // the failure is an EVelAesError.
  EXPECT_THROW(compiled.DecryptToText(body), EVelAesError);
}

}  // namespace
