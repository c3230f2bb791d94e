// The source connection test decrypts a few of the smallest stored files with the AES password
// and salt the migration will use: against zrk-sqlserver-sim on small databases written here,
// whose files were encrypted with the source system's Windows-1252 bytes.
#if defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "engine/vel_checkzrklogin.h"
#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "support/child_process.h"
#include "support/source_fixture.h"
#include "support/vel_encrypt.h"

namespace {

using tickora::test::ChildProcess;
using tickora::test::RunSampleDb;
using tickora::test::TempFolder;

constexpr const char* kUser = "sa";
constexpr const char* kPassword = "Geheim-1";
// The source system's secrets as it keeps them: Windows-1252 bytes ("€" is 0x80, "ä" 0xE4).
constexpr const char* kSiteSalt = "Salz-\x80-17";
constexpr const char* kSitePassword = "Schl\xFCssel-\xE4";
// The same as an operator types them in a UTF-8 terminal.
constexpr const char* kSiteSaltUtf8 = "Salz-\xE2\x82\xAC-17";
constexpr const char* kSitePasswordUtf8 = "Schl\xC3\xBCssel-\xC3\xA4";

// What one stored file holds.
enum class TStored { Good, Corrupt, Empty, Null };

// A source database of version 1.10 with one ticket and the given files, smallest first, the
// good ones encrypted with the site's secrets.
void WriteSource(const std::string& file, const std::vector<TStored>& files) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const char* schema = R"sql(
CREATE TABLE tversion (cVersion NVARCHAR(50));
INSERT INTO tversion VALUES ('1.10');
CREATE TABLE tTicket (kTicket INT PRIMARY KEY, kStatus INT);
INSERT INTO tTicket VALUES (1, 1);
CREATE TABLE tFile (kFile INT PRIMARY KEY, cFileType NVARCHAR(20), cFileName NVARCHAR(255),
  nFileSizeKB INT, bFile "VARBINARY(MAX)");
)sql";
  ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  const TVelAes256 site(kSitePassword, kSiteSalt);
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO tFile VALUES (?, 'html', 'inhalt', ?, ?)", -1,
                               &insert, nullptr),
            SQLITE_OK);
  int key = 1;
  for (const TStored stored : files) {
    std::string bytes = vel_test::AesEncrypt(
        site, vel_test::Utf16LeBytes(u"<p>Datei " + std::u16string(1, u'0' + key) + u"</p>"));
    if (stored == TStored::Corrupt) bytes.pop_back();
    if (stored == TStored::Empty) bytes.clear();
    sqlite3_bind_int(insert, 1, key);
    sqlite3_bind_int(insert, 2, key);  // smallest first
    if (stored == TStored::Null)
      sqlite3_bind_null(insert, 3);
    else
      sqlite3_bind_blob(insert, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
    ++key;
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

class SourceKeyCheck : public ::testing::Test {
 protected:
  void SetUp() override { ClearEnvironment(); }
  void TearDown() override { ClearEnvironment(); }
  static void ClearEnvironment() {
    ::unsetenv(VelAesPasswordVariable);
    ::unsetenv(VelAesSaltVariable);
  }

  // Runs the source test against a database of these files; the key file goes to the program
  // folder when given, with the permissions given.
  TVelCheckZRKLoginThread Check(const std::vector<TStored>& files, const std::string& keyFile = {},
                                mode_t mode = 0600) {
    WriteSource(dir_.File("source.db"), files);
    const std::string app = dir_.File("app");
    std::filesystem::create_directories(app);
    std::filesystem::remove(app + "/" + VelAesKeyFileName);
    if (!keyFile.empty()) {
      std::ofstream(app + "/" + VelAesKeyFileName, std::ios::binary) << keyFile;
      ::chmod((app + "/" + VelAesKeyFileName).c_str(), mode);
    }
    TVelCheckZRKLoginThread test = Run(dir_.File("source.db"), app + "/");
    std::filesystem::remove(dir_.File("source.db"));
    return test;
  }

  // The source test against the database file, with the key file of appPath.
  static TVelCheckZRKLoginThread Run(const std::string& database, const std::string& appPath) {
    ChildProcess sim({ZRK_SQLSERVER_SIM_PATH, "--db", database, "--port", "0", "--user", kUser,
                      "--password", kPassword});
    TVelCheckZRKLoginThread test;
    test.Host = "127.0.0.1";
    test.Port = sim.Port();
    test.Database = "zarkbase";
    test.Username = kUser;
    test.Password = kPassword;
    test.LoginTimeout = 10;
    test.AppPath = appPath;
    test.Execute();
    return test;
  }

  TempFolder dir_{"source_keycheck"};
};

TEST_F(SourceKeyCheck, AUtf8SaltWithTheEuroSignFitsTheWindows1252Source) {
  const std::vector<TStored> files = {TStored::Good, TStored::Good, TStored::Good};
  // Through the environment.
  ::setenv(VelAesPasswordVariable, kSitePasswordUtf8, 1);
  ::setenv(VelAesSaltVariable, kSiteSaltUtf8, 1);
  TVelCheckZRKLoginThread test = Check(files);
  EXPECT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.FilesTried, 3);
  EXPECT_EQ(test.FilesDecrypted, 3);
  // Through the key file, with the byte order mark an editor may write.
  ClearEnvironment();
  test = Check(files, std::string("\xEF\xBB\xBFpassword=") + kSitePasswordUtf8 +
                          "\nsalt=" + kSiteSaltUtf8 + "\n");
  EXPECT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.FilesDecrypted, 3);
  // The bytes themselves (not UTF-8) are taken as they are.
  test = Check(files, std::string("password=") + kSitePassword + "\r\nsalt=" + kSiteSalt + "\r\n");
  EXPECT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.FilesDecrypted, 3);
}

TEST_F(SourceKeyCheck, AWrongKeyFailsTheTestWithoutShowingIt) {
  ::setenv(VelAesPasswordVariable, kSitePasswordUtf8, 1);
  ::setenv(VelAesSaltVariable, "Salz-E-17", 1);
  const TVelCheckZRKLoginThread env = Check(
      {TStored::Good, TStored::Good, TStored::Good, TStored::Good, TStored::Good, TStored::Good});
  EXPECT_EQ(env.FilesTried, 5);  // the five smallest of six
  EXPECT_EQ(env.FilesDecrypted, 0);
  EXPECT_NE(env.ErrorMessage.find("None of the 5 smallest stored files of the source database "
                                  "could be decrypted: the AES password and salt (the environment "
                                  "variables TICKORA_AES_PASSWORD and TICKORA_AES_SALT) do not fit "
                                  "this source."),
            std::string::npos)
      << env.ErrorMessage;
  EXPECT_EQ(env.ErrorMessage.find("Salz"), std::string::npos);

  // The program's own secrets do not fit this source either.
  ClearEnvironment();
  const TVelCheckZRKLoginThread own = Check({TStored::Good});
  EXPECT_NE(own.ErrorMessage.find("(the program's own) do not fit"), std::string::npos)
      << own.ErrorMessage;
}

TEST_F(SourceKeyCheck, ACorruptFileOrNoneToTryDoesNotFailIt) {
  ::setenv(VelAesPasswordVariable, kSitePasswordUtf8, 1);
  ::setenv(VelAesSaltVariable, kSiteSaltUtf8, 1);
  struct Case {
    const char* Name;
    std::vector<TStored> Files;
    int Tried, Decrypted;
  };
  const Case cases[] = {
      {"one corrupt file among good ones", {TStored::Corrupt, TStored::Good, TStored::Good}, 3, 2},
      {"no files", {}, 0, 0},
      {"only files with nothing stored", {TStored::Null, TStored::Empty}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelCheckZRKLoginThread test = Check(c.Files);
    EXPECT_FALSE(test.HasError()) << test.ErrorMessage;
    EXPECT_EQ(test.FilesTried, c.Tried);
    EXPECT_EQ(test.FilesDecrypted, c.Decrypted);
    EXPECT_TRUE(ZRKLoginOutcome(test).Passed);
  }
  // A lone corrupt file is all there is to try: the key cannot be told apart from a bad file,
  // and the test says the key does not fit.
  EXPECT_TRUE(Check({TStored::Corrupt}).HasError());
}

// The permission rule itself is the key file's (aes_keys_test); the source test shows it.
TEST_F(SourceKeyCheck, AKeyFileOthersMayReadFailsTheTest) {
  const TVelCheckZRKLoginThread test =
      Check({TStored::Good},
            std::string("password=") + kSitePasswordUtf8 + "\nsalt=" + kSiteSaltUtf8, 0644);
  EXPECT_NE(test.ErrorMessage.find("may be read by others than its owner"), std::string::npos)
      << test.ErrorMessage;
}

// The sample database, written with the program's own secrets.
TEST_F(SourceKeyCheck, TheSampleDatabasePasses) {
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir_.File("sample.db"), "--tickets", "10"});
  const TVelCheckZRKLoginThread test = Run(dir_.File("sample.db"), dir_.File("no-key-here/"));
  EXPECT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.FilesTried, TVelCheckZRKLoginThread::StoredFilesTried);
  EXPECT_EQ(test.FilesDecrypted, test.FilesTried);
}

}  // namespace

#endif
