// The sample database generator: deterministic, and covering what the migration reads.
#ifdef ZRK_SAMPLE_DB_PATH

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "support/source_fixture.h"

namespace {

using tickora::test::RunSampleDb;
using tickora::test::SqliteFile;
using tickora::test::TempFolder;

// Reads the whole file in binary mode into one string, so two generated databases can be compared
// byte for byte.
std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two runs with seed 7 and one with seed 8, each with 30 tickets. Equal seeds must give identical
// bytes and a different seed different bytes. a.db is then rewritten with a 3-ticket database of
// version 1.7.
TEST(SampleDb, SameSeedSameFileOtherSeedOtherContent) {
  TempFolder dir("sample_db");
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("a.db"), "--tickets", "30", "--seed", "7"});
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("b.db"), "--tickets", "30", "--seed", "7"});
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("c.db"), "--tickets", "30", "--seed", "8"});
  EXPECT_EQ(ReadAll(dir.File("a.db")), ReadAll(dir.File("b.db")));
  EXPECT_NE(ReadAll(dir.File("a.db")), ReadAll(dir.File("c.db")));
  // Writing over an existing file replaces it.
  RunSampleDb(ZRK_SAMPLE_DB_PATH,
              {"--out", dir.File("a.db"), "--tickets", "3", "--version", "1.7"});
  // After the rewrite a.db must hold only the new content: 3 ticket rows instead of 30, and the
  // requested version text.
  SqliteFile db(dir.File("a.db"));
  EXPECT_EQ(db.Number("SELECT COUNT(*) FROM tTicket"), 3);
  EXPECT_EQ(db.Rows("SELECT cVersion FROM tversion")[0][0].Bytes, "1.7");
  // No file with the .part suffix may remain beside the output after a successful run.
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.db.part")));
}

// Each call must make RunSampleDb throw std::runtime_error: one with no --out, one with a negative
// ticket count, and one with an output path whose folders do not exist.
TEST(SampleDb, RejectsBadArguments) {
  TempFolder dir("sample_db");
  EXPECT_THROW(RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--tickets", "3"}), std::runtime_error);
  EXPECT_THROW(RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("x.db"), "--tickets", "-1"}),
               std::runtime_error);
  EXPECT_THROW(RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("no/such/dir/x.db")}),
               std::runtime_error);
}

// Generates one 60-ticket database for all tests of the suite. SetUpTestSuite runs once before the
// first test and TearDownTestSuite once after the last, so the folder and the database handle live
// in static members.
class SampleDbContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder("sample_db_content");
    RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir_->File("s.db"), "--tickets", "60"});
    db_ = new SqliteFile(dir_->File("s.db"));
  }
  static void TearDownTestSuite() {
    // db_ is released before dir_, in the reverse of their creation order.
    delete db_;
    delete dir_;
  }
  static inline TempFolder* dir_ = nullptr;
  static inline SqliteFile* db_ = nullptr;
};

TEST_F(SampleDbContent, CoversWhatTheMigrationReads) {
  // Each case names a feature the generated data must contain, a SELECT returning one number, and
  // the lowest acceptable value. For example, "encryptions 0-3" needs at least 4 distinct
  // cVerschluesselung values among incoming channels with nProtokoll=1.
  struct Case {
    const char* what;
    const char* sql;  // a count that must be at least min
    int min;
  };
  // Several counts rely on SQLite turning a comparison into 0 or 1. COUNT(DISTINCT nTyp=5) reaches
  // 2 only when labels of type 5 and labels of other types both exist. The message case joins
  // three such values into keys like '1/0/1' and needs at least 8 distinct keys.
  const Case cases[] = {
      {"version 1.10.3", "SELECT COUNT(*) FROM tversion WHERE cVersion='1.10.3'", 1},
      {"users of type 0", "SELECT COUNT(*) FROM tBenutzer WHERE nType=0", 3},
      {"users of other types", "SELECT COUNT(*) FROM tBenutzer WHERE nType<>0", 2},
      {"an empty login", "SELECT COUNT(*) FROM tBenutzer WHERE nType=0 AND cLogin=''", 1},
      {"a NULL name", "SELECT COUNT(*) FROM tBenutzer WHERE cName IS NULL", 1},
      {"POP3 and other incoming", "SELECT COUNT(DISTINCT nProtokoll) FROM tEingangskanalEmail", 2},
      {"SMTP and other outgoing", "SELECT COUNT(DISTINCT nProtokoll) FROM tAusgangskanalEmail", 2},
      {"encryptions 0-3",
       "SELECT COUNT(DISTINCT cVerschluesselung) FROM tEingangskanalEmail WHERE nProtokoll=1", 4},
      {"NULL encryption",
       "SELECT COUNT(*) FROM tAusgangskanalEmail WHERE cVerschluesselung IS NULL AND nProtokoll=3",
       1},
      {"intervals 0, 1, 5",
       "SELECT COUNT(DISTINCT nIntervall) FROM tEingangskanalEmail WHERE nIntervall IN (0,1,5)", 3},
      {"NULL interval", "SELECT COUNT(*) FROM tEingangskanalEmail WHERE nIntervall IS NULL", 1},
      {"labels of type 5 and others", "SELECT COUNT(DISTINCT nTyp=5) FROM tLabel", 2},
      {"three-level chain",
       "SELECT COUNT(*) FROM tVaterLabelLabel a JOIN tVaterLabelLabel b ON a.kVater=b.kLabel JOIN "
       "tLabel l ON b.kVater=l.kLabel AND l.nTyp=5",
       1},
      {"two parents",
       "SELECT COUNT(*) FROM (SELECT kLabel FROM tVaterLabelLabel GROUP BY kLabel HAVING "
       "COUNT(*)=2)",
       1},
      {"text block files html, HTML, htm, txt",
       "SELECT COUNT(DISTINCT f.cFileType) FROM tVordefinierteAntwort a JOIN tFile f ON "
       "f.kFile=a.kFile_HtmlInhalt",
       4},
      {"a text block without a file row",
       "SELECT COUNT(*) FROM tVordefinierteAntwort a WHERE a.kFile_HtmlInhalt>0 AND NOT EXISTS "
       "(SELECT 1 FROM tFile f WHERE f.kFile=a.kFile_HtmlInhalt)",
       1},
      {"signatures 3 and 7",
       "SELECT COUNT(*) FROM tAusgangskanalEmailBenutzerSignatur WHERE "
       "kAusgangskanalEmailBenutzerSignatur IN (3,7)",
       2},
      {"messages in each direction and status",
       "SELECT COUNT(DISTINCT (n.nRichtung<>0) || '/' || (t.kStatus=3) || '/' || "
       "t.nBenutzererstellt) FROM tNachricht n JOIN tTicket t ON t.kTicket=n.kTicket",
       8},
      {"notes", "SELECT COUNT(*) FROM tNotiz", 3},
      {"calls of both directions", "SELECT COUNT(DISTINCT nRichtung<>0) FROM tTelefonat", 2},
      {"NULL dates", "SELECT COUNT(*) FROM tNachricht WHERE dEmpfangen IS NULL", 1},
      {"trash", "SELECT COUNT(*) FROM tTicket WHERE nIstInPapierkorb=1", 1},
      {"readers mapped and unmapped",
       "SELECT COUNT(DISTINCT a.kBenutzer IN (SELECT kBenutzer FROM tBenutzer WHERE nType=0)) FROM "
       "tAgentAngeseheneTickets a",
       2},
      {"every reply type 1 to 4 and another",
       "SELECT COUNT(DISTINCT nAntwortTyp) FROM tNachrichtTyp", 5},
      {"two senders of one message",
       "SELECT COUNT(*) FROM (SELECT kNachricht FROM tNachrichtTyp WHERE nAntwortTyp=4 GROUP BY "
       "kNachricht HAVING COUNT(*)>1)",
       1},
      {"a non-e-mail reply channel", "SELECT COUNT(*) FROM tAntwortkanal WHERE nTyp<>1", 1},
      {"HTML message bodies",
       "SELECT COUNT(*) FROM tNachricht n JOIN tFile f ON f.kFile=n.kFile_HtmlInhalt WHERE "
       "f.cFileType='html'",
       2},
      {"attachments of several MiB", "SELECT COUNT(*) FROM tFile WHERE length(bFile) > 3000000", 2},
      {"an attachment of a few bytes",
       "SELECT COUNT(*) FROM tNachrichtenanhang a JOIN tFile f ON f.kFile=a.kAnhang WHERE "
       "f.nFileSizeKB=1",
       1},
      {"a name with slashes and colons",
       "SELECT COUNT(*) FROM tFile WHERE cFileName LIKE '%/%' AND cFileName LIKE '%:%'", 1},
      {"two attachments of one entry with one name",
       "SELECT COUNT(*) FROM (SELECT a.kNachricht FROM tNachrichtenanhang a JOIN tFile f ON "
       "f.kFile=a.kAnhang GROUP BY a.kNachricht, f.cFileName, f.cFileType HAVING COUNT(*)=2)",
       1},
      {"an attachment key without a file row",
       "SELECT COUNT(*) FROM tNachrichtenanhang a WHERE NOT EXISTS (SELECT 1 FROM tFile f WHERE "
       "f.kFile=a.kAnhang)",
       1},
      {"note and call attachments",
       "SELECT (SELECT COUNT(*) FROM tNotizAnhang) > 0 AND (SELECT COUNT(*) FROM tTelefonatAnhang) "
       "> 0",
       1},
      {"attachment names that clean to nothing or to a folder's name",
       "SELECT COUNT(*) FROM tNotizAnhang a JOIN tFile f ON f.kFile=a.kAnhang WHERE "
       "f.cFileType='' AND f.cFileName IN ('', '.', '..', ':*?')",
       4},
      {"stored sizes at the limit and above it",
       "SELECT COUNT(*) FROM tFile WHERE nFileSizeKB IN (1073741824, 1073741825)", 2},
      {"non-ASCII text",
       "SELECT COUNT(*) FROM tNachricht WHERE cInhalt LIKE '%€%' AND cInhalt LIKE '%中%'", 1},
  };
  // EXPECT_GE rather than ASSERT, so every missing feature is reported in one run, each tagged
  // with its description.
  for (const auto& c : cases) {
    EXPECT_GE(db_->Number(c.sql), c.min) << c.what;
  }
}

// Decrypts every non-NULL blob with the default AES secrets. Exactly one blob must fail with the
// library's message. Each stored size below 1073741824 KB must match the decrypted length rounded
// up to whole KiB, and at least 8 files typed html, HTML or htm must decrypt to text starting with
// '<'.
TEST_F(SampleDbContent, FilesDecryptWithTheProductsSecretsExceptTheCorruptOne) {
  const auto secrets = DefaultAesSecrets();
  TVelAes256 cipher(secrets.Password, secrets.Salt);
  int failed = 0, html = 0;
  for (const auto& row : db_->Rows("SELECT kFile, cFileType, nFileSizeKB, bFile FROM tFile")) {
    // Tags any failure inside the loop with the row's kFile value.
    SCOPED_TRACE(row[0].Bytes);
    // NULL blobs have nothing to decrypt, so they count neither as failures nor as HTML.
    if (row[3].Null) continue;
    std::istringstream in(row[3].Bytes);
    std::ostringstream out;
    try {
      cipher.DecryptStream(in, out);
    } catch (const EVelAesError& e) {
      EXPECT_STREQ(e.what(), "Error decrypting AES data");
      // The blob that fails to decrypt is counted and skipped, so its size and type are never
      // checked.
      ++failed;
      continue;
    }
    // Two small files carry the sizes at the migration's limit instead of their own.
    if (std::stoll(row[2].Bytes) < 1073741824) {
      // The stored size is the decrypted length in KiB, rounded up. For example, 1 byte gives
      // (1+1023)/1024 = 1, 1024 bytes give 1, and 1025 bytes give 2.
      EXPECT_EQ(std::stoll(row[2].Bytes), static_cast<int64_t>((out.str().size() + 1023) / 1024));
    }
    const std::string type = row[1].Bytes;
    if (type == "html" || type == "HTML" || type == "htm") {
      // HTML-typed rows are decrypted a second time as UTF-16 text, to check the text is non-empty
      // and starts with '<'.
      const std::u16string text = cipher.DecryptToText(row[3].Bytes);
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.front(), u'<');
      ++html;
    }
  }
  EXPECT_EQ(failed, 1);
  EXPECT_GE(html, 8);
}

}  // namespace

#endif
