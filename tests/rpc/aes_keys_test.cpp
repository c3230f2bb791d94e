#include <gtest/gtest.h>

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
  EXPECT_EQ(std::string(VelSystemPassword).size(), 32u);
  EXPECT_EQ(std::string(VelSystemPassword).find_first_not_of("0123456789ABCDEF"),
            std::string::npos);
  ASSERT_EQ(std::string(VelStoredAesPassword).size(), 44u);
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
    const std::string enciphered = vel_test::BlowfishEncryptText(plain, VelSystemPassword);
    ASSERT_EQ(enciphered.size(), plain.size());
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
  damaged[17] ^= 0x04;
  ASSERT_TRUE(BlowfishDecryptText(damaged, "key", out));
  std::string expected = plain;
  expected[17] ^= 0x04;
  EXPECT_EQ(out, expected);

  damaged = enciphered;
  damaged[2] ^= 0x01;
  ASSERT_TRUE(BlowfishDecryptText(damaged, "key", out));
  EXPECT_NE(out.substr(0, 8), plain.substr(0, 8));
  EXPECT_EQ(static_cast<uint8_t>(out[10] ^ plain[10]), 0x01);
  EXPECT_EQ(out.substr(16), "xyz");  // the tail depends on the last full block only

  ASSERT_TRUE(BlowfishDecryptText(enciphered, "other key", out));
  EXPECT_NE(out, plain);
}

TEST(StoredConstants, BadTextFailsWithTheMessage) {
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
  std::filesystem::path dir;
  void SetUp() override {
    unsetenv(VelAesPasswordVariable);
    unsetenv(VelAesSaltVariable);
    dir = std::filesystem::temp_directory_path() /
          ("aes_keys_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    unsetenv(VelAesPasswordVariable);
    unsetenv(VelAesSaltVariable);
    std::filesystem::remove_all(dir);
  }
  void WriteKeyFile(const std::string& text) {
    std::ofstream(dir / VelAesKeyFileName, std::ios::binary) << text;
  }
  std::string ErrorOfLoad() {
    try {
      LoadAesSecrets(dir.string());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(AesOverrideTest, WithoutOverrideTheConstantsApply) {
  const auto secrets = LoadAesSecrets(dir.string());
  const auto defaults = DefaultAesSecrets();
  EXPECT_EQ(secrets.Password, defaults.Password);
  EXPECT_EQ(secrets.Salt, defaults.Salt);
}

TEST_F(AesOverrideTest, KeyFileOverridesTheConstants) {
  WriteKeyFile("# site secrets\r\npassword=p=w with blanks \r\n\r\nsalt=S1\r\n");
  const auto secrets = LoadAesSecrets(dir.string());
  EXPECT_EQ(secrets.Password, "p=w with blanks ");
  EXPECT_EQ(secrets.Salt, "S1");
}

TEST_F(AesOverrideTest, EnvironmentWinsOverTheKeyFile) {
  WriteKeyFile("password=file\nsalt=file\n");
  setenv(VelAesPasswordVariable, "env-password", 1);
  setenv(VelAesSaltVariable, "env-salt", 1);
  const auto secrets = LoadAesSecrets(dir.string());
  EXPECT_EQ(secrets.Password, "env-password");
  EXPECT_EQ(secrets.Salt, "env-salt");
}

TEST_F(AesOverrideTest, HalfGivenOverridesFailWithoutShowingTheSecret) {
  setenv(VelAesPasswordVariable, "TopSecret1", 1);
  std::string error = ErrorOfLoad();
  EXPECT_NE(error.find(VelAesSaltVariable), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret1"), std::string::npos);
  unsetenv(VelAesPasswordVariable);

  WriteKeyFile("password=TopSecret2\n");
  error = ErrorOfLoad();
  EXPECT_NE(error.find("must set both"), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret2"), std::string::npos);

  WriteKeyFile("password=TopSecret3\nsalt=x\nTopSecret3\n");
  error = ErrorOfLoad();
  EXPECT_NE(error.find("only"), std::string::npos) << error;
  EXPECT_EQ(error.find("TopSecret3"), std::string::npos);
}

TEST_F(AesOverrideTest, OverriddenSecretsDecryptWhatTheyEncrypted) {
  setenv(VelAesPasswordVariable, "site password", 1);
  setenv(VelAesSaltVariable, "site salt", 1);
  const auto secrets = LoadAesSecrets(dir.string());
  TVelAes256 site(secrets.Password, secrets.Salt);
  TVelAes256 compiled(DefaultAesSecrets().Password, DefaultAesSecrets().Salt);
  const std::string body = vel_test::AesEncrypt(site, vel_test::Utf16LeBytes(u"<p>Hallo</p>"));
  EXPECT_EQ(site.DecryptToText(body), u"<p>Hallo</p>");
  EXPECT_THROW(compiled.DecryptToText(body), EVelAesError);
}

}  // namespace
