// The source session through FreeTDS against zrk-sqlserver-sim on a generated database.
#if defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>
#include <sybdb.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "engine/vel_checkzrklogin.h"
#include "engine/vel_sourcecontent.h"
#include "engine/vel_sourcedb.h"
#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "support/child_process.h"
#include "support/source_fixture.h"
#include "text/vel_datetime.h"

namespace {

using tickora::test::ChildProcess;
using tickora::test::RunSampleDb;
using tickora::test::SqliteFile;
using tickora::test::TempFolder;

// The credentials the simulator is started with, and the ones that SetServer and Check log in
// with.
constexpr const char* kUser = "sa";
constexpr const char* kPassword = "Geheim-1";

// Starts the simulator on the given database file, asking for port 0 and using the fixed
// credentials, then appends any fault options. Tests read the port actually in use from Port().
std::unique_ptr<ChildProcess> StartSim(const std::string& db,
                                       std::vector<std::string> faults = {}) {
  std::vector<std::string> args = {
      ZRK_SQLSERVER_SIM_PATH, "--db", db, "--port", "0", "--user", kUser, "--password", kPassword};
  args.insert(args.end(), faults.begin(), faults.end());
  return std::make_unique<ChildProcess>(args);
}

// Runs action and returns the text of any std::exception it throws, or an empty string if it
// completes, so tests can compare error messages directly. Exceptions not derived from
// std::exception propagate.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The connection settings of the simulator started by StartSim.
void SetServer(TVelSourceConnection& connection, int port, const std::string& database) {
  connection.Server = "127.0.0.1";
  connection.Port = port;
  connection.Database = database;
  connection.Username = kUser;
  connection.Password = kPassword;
}

// One generated database and one simulator for the whole suite.
class SourceSession : public ::testing::Test {
 protected:
  // The 40-ticket database and the simulator are created once per suite. Every test opens its own
  // connection to them in SetUp.
  static void SetUpTestSuite() {
    dir_ = new TempFolder("source_session");
    RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir_->File("zrk.db"), "--tickets", "40"});
    // release() hands ownership to the raw static pointer, which TearDownTestSuite deletes.
    sim_ = StartSim(dir_->File("zrk.db")).release();
  }
  static void TearDownTestSuite() {
    // The simulator is deleted before the folder holding its database file.
    delete sim_;
    delete dir_;
  }

  // Each test gets a newly connected connection to database "zarkbase" with a 10-second login
  // timeout. connection and query are per-test members, so they are rebuilt for every test.
  void SetUp() override {
    SetServer(connection, sim_->Port(), "zarkbase");
    connection.LoginTimeout = 10;
    connection.Connect();
  }

  // Runs sql (with :id when given) on query and expects that many rows.
  void Run(TVelSourceQuery& q, const std::string& sql, int rows, std::optional<int> id = {}) {
    // :id is bound only when id is given. A failed row count ends only this helper, not the
    // calling test.
    q.SetSQL(sql);
    if (id) q.SetParam("id", *id);
    q.Open();
    ASSERT_EQ(q.RecordCount(), rows) << sql;
  }

  static std::string Db() { return dir_->File("zrk.db"); }

  static inline TempFolder* dir_ = nullptr;
  static inline ChildProcess* sim_ = nullptr;
  TVelSourceConnection connection;
  // query is constructed from connection, so it must be declared after it, because members are
  // initialised in declaration order.
  TVelSourceQuery query{connection};
};

// Runs the connection test against the suite's simulator. The ticket count it reports must equal a
// direct count on the SQLite file and the 40 tickets generated.
TEST_F(SourceSession, ConnectionTestPassesAndCountsTickets) {
  TVelCheckZRKLoginThread test;
  test.Host = "127.0.0.1";
  test.Port = sim_->Port();
  test.Database = "zarkbase";
  test.Username = kUser;
  test.Password = kPassword;
  test.Execute();
  ASSERT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.Version, "1.10.3");
  EXPECT_EQ(test.TicketCount, SqliteFile(Db()).Number("SELECT COUNT(*) FROM tTicket"));
  EXPECT_EQ(test.TicketCount, 40);
  EXPECT_TRUE(ZRKLoginOutcome(test).Passed);
}

TEST_F(SourceSession, RowsFieldsAndNulls) {
  Run(query,
      "SELECT * FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
      "\"Ticketsystem\".\"tTicket\".\"kTicket\";",
      40);
  // The loop checks kTicket runs 1..40 in order. Afterwards Eof is true and RecNo stays at 40.
  EXPECT_EQ(query.FieldCount(), 7);
  for (int expected = 1; !query.Eof(); query.Next(), ++expected)
    ASSERT_EQ(query.FieldByName("kTicket").AsInteger(), expected);
  EXPECT_EQ(query.RecNo(), 40);
  // Past the last row, a field read reports NULL instead of throwing.
  EXPECT_TRUE(query.FieldByName("kStatus").IsNull());  // no current row
  query.First();
  EXPECT_EQ(query.Fields(0).AsInteger(), 1);

  // Ticket 3: NULL key; ticket 6: in the trash; ticket 4: NULL priority and date.
  Run(query,
      "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE "
      "\"Ticketsystem\".\"tTicket\".\"kTicket\"=:id;",
      1, 3);
  EXPECT_TRUE(query.FieldByName("kBenutzer_Bearbeiter").IsNull());
  // Field names match without regard to case, and a NULL integer field reads as 0.
  EXPECT_EQ(query.FieldByName("KBENUTZER_BEARBEITER").AsInteger(), 0);
  EXPECT_TRUE(query.FieldByName("nBenutzererstellt").AsBoolean());
  EXPECT_EQ(query.FieldByName("nPrioritaet").AsInteger(), 3);
  Run(query, "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE \"kTicket\"=:id", 1, 6);
  EXPECT_TRUE(query.FieldByName("nIstInPapierkorb").AsBoolean());
  Run(query, "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE \"kTicket\"=:id", 1, 4);
  // Every accessor of a NULL field returns its type's empty value: 0, false, "", date 0.0, and no
  // bytes.
  for (const char* column : {"nPrioritaet", "dWiedervorlage"}) {
    SCOPED_TRACE(column);
    const auto field = query.FieldByName(column);
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsInteger(), 0);
    EXPECT_FALSE(field.AsBoolean());
    EXPECT_EQ(field.AsString(), "");
    EXPECT_EQ(field.AsDateTime().Value, 0.0);
    EXPECT_EQ(field.AsBytes(), "");
  }
  // No ticket has key -1, so the result is empty and Eof is true at once.
  Run(query, "SELECT * FROM \"Ticketsystem\".\"tTicket\" WHERE \"kTicket\"=:id", 0, -1);
  EXPECT_TRUE(query.Eof());

  // NULL name; names in Windows-1252.
  Run(query, "SELECT * FROM \"dbo\".\"tBenutzer\" WHERE \"dbo\".\"tBenutzer\".\"kBenutzer\"=:id", 1,
      6);
  EXPECT_TRUE(query.FieldByName("cName").IsNull());
  EXPECT_EQ(query.FieldByName("cName").AsString(), "");
  EXPECT_EQ(query.FieldByName("cLogin").AsString(), "system");
  // Text is compared as the single-byte Windows-1252 values stored, with no conversion.
  Run(query, "SELECT cName FROM \"dbo\".\"tLabel\" WHERE kLabel=:id", 1, 9);
  EXPECT_EQ(query.Fields(0).AsString(),
            "R\xFC"
            "ckruf \x80");
  Run(query,
      "SELECT * FROM \"dbo\".\"tBenutzer\" WHERE \"dbo\".\"tBenutzer\".\"nType\"=0 ORDER BY "
      "\"dbo\".\"tBenutzer\".\"kBenutzer\";",
      5);
  // Moves to the second type-0 user in key order.
  query.Next();
  EXPECT_EQ(query.FieldByName("cName").AsString(), "Martina M\xFCller");
}

TEST_F(SourceSession, TextColumnsReadAsIntegers) {
  Run(query,
      "SELECT * FROM \"Ticketsystem\".\"tEingangskanalEmail\" WHERE "
      "\"Ticketsystem\".\"tEingangskanalEmail\".\"nProtokoll\"=1 ORDER BY "
      "\"Ticketsystem\".\"tEingangskanalEmail\".\"kEingangskanalEmail\";",
      5);
  // cServerport and cVerschluesselung are read through AsInteger. The expected tuples are listed
  // in kEingangskanalEmail order.
  std::vector<std::tuple<int, int, int>> seen;  // port, encryption, interval
  for (; !query.Eof(); query.Next())
    seen.emplace_back(query.FieldByName("cServerport").AsInteger(),
                      query.FieldByName("cVerschluesselung").AsInteger(),
                      query.FieldByName("nIntervall").AsInteger());
  const std::vector<std::tuple<int, int, int>> expected = {
      {110, 0, 5}, {110, 1, 1}, {995, 2, 0}, {110, 3, 0}, {110, 0, 10}};
  EXPECT_EQ(seen, expected);
  Run(query,
      "SELECT cName FROM \"Ticketsystem\".\"tEingangskanalEmail\" WHERE kEingangskanalEmail=:id", 1,
      1);
  // Text that is not a number makes AsInteger throw a message quoting the value.
  EXPECT_EQ(ErrorOf([&] { query.Fields(0).AsInteger(); }),
            "'Support POP3' is not a valid integer value");
}

// tLabel and tVaterLabelLabel both have a kLabel column. FieldByName returns the first one,
// tLabel's, which stays set for root labels whose joined kLabel is NULL.
TEST_F(SourceSession, JoinsKeepTheFirstColumnOfAName) {
  Run(query,
      "SELECT * FROM \"dbo\".\"tLabel\" LEFT JOIN \"Ticketsystem\".\"tVaterLabelLabel\" ON "
      "\"dbo\".\"tLabel\".\"kLabel\" = \"Ticketsystem\".\"tVaterLabelLabel\".\"kLabel\" WHERE "
      "\"dbo\".\"tLabel\".\"nTyp\"=5 ORDER BY \"dbo\".\"tLabel\".\"kLabel\" DESC;",
      8);
  std::vector<std::pair<int, int>> rows;  // kLabel, kVater (-1 for NULL)
  for (; !query.Eof(); query.Next()) {
    const auto father = query.FieldByName("kVater");
    rows.emplace_back(query.FieldByName("kLabel").AsInteger(),
                      father.IsNull() ? -1 : father.AsInteger());
  }
  // Label 5 comes once per parent; roots have a NULL parent (and a NULL second kLabel).
  std::sort(rows.begin(), rows.end());
  const std::vector<std::pair<int, int>> expected = {{1, -1}, {2, 1}, {3, 2}, {4, -1},
                                                     {5, 1},  {5, 4}, {7, 6}, {9, -1}};
  EXPECT_EQ(rows, expected);
}

TEST_F(SourceSession, DatesReadExactly) {
  // Ticket 9 carries SQL Server's last moment; its first message its first day; notes and
  // calls dates before 1900 and on the system's day 0.
  const auto day = [](int y, int m, int d) { return EncodeDateTime({y, m, d, 0, 0, 0, 0}).Value; };
  Run(query, "SELECT dWiedervorlage FROM \"Ticketsystem\".\"tTicket\" WHERE kTicket=:id", 1, 9);
  // This is the last tick of a day. At 300 ticks per second a day has 86400 × 300 = 25920000
  // ticks, so 25919999/25920000 is 23:59:59.997.
  EXPECT_EQ(query.Fields(0).AsDateTime().Value, day(9999, 12, 31) + 25919999.0 / 25920000.0);
  Run(query,
      "SELECT dEmpfangen FROM \"Ticketsystem\".\"tNachricht\" WHERE kTicket=:id ORDER BY "
      "kNachricht",
      2, 9);
  EXPECT_EQ(query.Fields(0).AsDateTime().Value, day(1753, 1, 1));
  query.Next();
  EXPECT_TRUE(query.Fields(0).IsNull());
  Run(query, "SELECT dErstellung FROM \"Ticketsystem\".\"tNotiz\" WHERE kTicket=:id", 1, 9);
  EXPECT_EQ(query.Fields(0).AsDateTime().Value, EncodeDateTime({1850, 6, 15, 6, 0, 0, 0}).Value);
  // Dates before the system's day 0 encode as negative numbers.
  EXPECT_LT(query.Fields(0).AsDateTime().Value, 0.0);
  Run(query,
      "SELECT dErstellung FROM \"Ticketsystem\".\"tTelefonat\" WHERE kTicket=:id ORDER BY "
      "kTelefonat",
      2, 9);
  // The first call falls exactly on day 0. The second falls 2 days, 12 hours 30 minutes and one
  // tick later.
  EXPECT_EQ(query.Fields(0).AsDateTime().Value, 0.0);
  query.Next();
  EXPECT_EQ(query.Fields(0).AsDateTime().Value,
            2.0 + (12 * 3600 + 30 * 60) / 86400.0 + 1.0 / 25920000.0);

  // Every stored date agrees with the text in the file to the server's 1/300 s.
  SqliteFile file(Db());
  // Reads the same messages from the SQLite file, where dates are text of the form Y-M-D h:m:s.ms.
  // The server result is walked in step with it, both ordered by kNachricht.
  const auto stored =
      file.Rows("SELECT kNachricht, dEmpfangen FROM tNachricht ORDER BY kNachricht");
  Run(query,
      "SELECT kNachricht, dEmpfangen FROM \"Ticketsystem\".\"tNachricht\" ORDER BY kNachricht",
      static_cast<int>(stored.size()));
  for (const auto& row : stored) {
    SCOPED_TRACE(row[0].Bytes);
    ASSERT_EQ(query.Fields(1).IsNull(), row[1].Null);
    if (!row[1].Null) {
      TDateTimeParts p;
      ASSERT_EQ(std::sscanf(row[1].Bytes.c_str(), "%d-%d-%d %d:%d:%d.%d", &p.Year, &p.Month, &p.Day,
                            &p.Hour, &p.Minute, &p.Second, &p.MilliSecond),
                7);
      // The tolerance is 2.1 ms expressed as a fraction of a day. Server times are rounded to
      // steps of 1/300 s (about 3.33 ms), so a millisecond value may differ by about 1.67 ms.
      EXPECT_NEAR(query.Fields(1).AsDateTime().Value, EncodeDateTime(p).Value, 0.0021 / 86400.0);
    }
    query.Next();
  }
}

// For both blobs over 3,000,000 bytes, checks that the bytes read through the server equal the
// file's bytes. It then saves the field to disk and checks that decrypting the saved file gives
// the same result as decrypting the stored bytes in memory.
TEST_F(SourceSession, LargeBinaryReadsExactly) {
  SqliteFile file(Db());
  const auto stored =
      file.Rows("SELECT kFile, bFile FROM tFile WHERE length(bFile) > 3000000 ORDER BY kFile");
  ASSERT_EQ(stored.size(), 2u);
  const auto secrets = DefaultAesSecrets();
  TVelAes256 cipher(secrets.Password, secrets.Salt);
  for (const auto& row : stored) {
    Run(query, "SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id", 1,
        std::stoi(row[0].Bytes));
    const auto field = query.FieldByName("bFile");
    ASSERT_EQ(field.BytesView().size(), row[1].Bytes.size());
    EXPECT_TRUE(field.BytesView() == row[1].Bytes);
    // A new temporary folder for each row keeps the two files of each blob apart.
    TempFolder dir("source_blob");
    field.SaveToFile(dir.File("enc.tmp"));
    cipher.DecryptFile(dir.File("enc.tmp"), dir.File("plain"));
    // This stored shadows the outer rows only inside this iteration.
    std::istringstream stored(row[1].Bytes);
    std::ostringstream plain;
    cipher.DecryptStream(stored, plain);
    EXPECT_GT(plain.str().size(), 3000000u);
    EXPECT_TRUE(tickora::test::ReadFile(dir.File("plain")) == plain.str());
  }
  // A NULL file and an empty one.
  Run(query, "SELECT bFile FROM \"dbo\".\"tFile\" WHERE cFileName='ohne Inhalt'", 1);
  EXPECT_TRUE(query.Fields(0).IsNull());
  Run(query, "SELECT bFile FROM \"dbo\".\"tFile\" WHERE cFileName='leer'", 1);
  EXPECT_FALSE(query.Fields(0).IsNull());
  // An empty file differs from a NULL one: its field is present and 16 bytes long.
  EXPECT_EQ(query.Fields(0).AsBytes().size(), 16u);
}

// Walks the 8 predefined answers in key order, one case per row. LoadHtmlContent returns the
// decoded HTML, or nullopt for a txt file, a missing file row, key -1 or NULL.
TEST_F(SourceSession, LoadHtmlContentCases) {
  const auto secrets = DefaultAesSecrets();
  TVelAes256 cipher(secrets.Password, secrets.Salt);
  TVelSourceQuery detail(connection);
  Run(query,
      "SELECT * FROM \"Ticketsystem\".\"tVordefinierteAntwort\" ORDER BY "
      "\"Ticketsystem\".\"tVordefinierteAntwort\".\"kVordefinierteAntwort\";",
      8);
  struct Case {
    const char* name;
    std::optional<std::string> html;
  };
  const Case cases[] = {
      {"type html", "<html><body><p>Sehr geehrte Damen und Herren,</p></body></html>"},
      {"type HTML",
       "<HTML><BODY><P>Mit freundlichen Gr\xFC\xDF"
       "en</P></BODY></HTML>"},
      {"type htm", "<p>Kurz &amp; b\xFCndig</p>"},
      {"type txt", std::nullopt},
      {"no file row", std::nullopt},
      {"-1", std::nullopt},
      {"NULL", std::nullopt},
      {"composed, euro, CJK",
       "<p>Preis: 5 \x80 \x96 Caf\xE9 (\xE9) \x96 ?"
       "?</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // detail is given a statement before each call. For keys -1 and NULL it must stay inactive,
    // which shows no lookup query was run.
    detail.SetSQL("SELECT 1");  // shows whether a query ran
    EXPECT_EQ(LoadHtmlContent(query, detail, cipher), c.html);
    if (std::string(c.name) == "-1" || std::string(c.name) == "NULL") {
      EXPECT_FALSE(detail.Active());
    }
    query.Next();
  }
}

// A bad table name or a bad column fails Open with the server's message and leaves the query
// inactive. The same connection then serves a valid query.
TEST_F(SourceSession, FailedQueryNamesTheProblemAndTheConnectionGoesOn) {
  query.SetSQL("SELECT * FROM \"dbo\".\"tNichtDa\"");
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), "Invalid object name 'dbo.tNichtDa'.");
  EXPECT_FALSE(query.Active());
  query.SetSQL("SELECT kTicket, nichtda FROM \"Ticketsystem\".\"tTicket\"");
  EXPECT_NE(ErrorOf([&] { query.Open(); }).find("nichtda"), std::string::npos);
  Run(query, "SELECT cVersion FROM \"dbo\".\"tversion\";", 1);
  EXPECT_EQ(query.Fields(0).AsString(), "1.10.3");
}

TEST_F(SourceSession, ReusedQueryForgetsThePreviousResult) {
  Run(query,
      "SELECT kTicket FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
      "\"Ticketsystem\".\"tTicket\".\"kTicket\";",
      40);
  query.Next();
  TVelSourceQuery second(connection);  // a second query object on the same connection
  Run(second, "SELECT COUNT(*) FROM \"Ticketsystem\".\"tNachricht\"", 1);
  // query's second row was already fetched, so it stays readable after another query ran on the
  // same connection.
  EXPECT_EQ(query.Fields(0).AsInteger(), 2);  // fetched rows stay readable
  Run(query, "SELECT cName, kLabel FROM \"dbo\".\"tLabel\" WHERE kLabel=:id", 1, 3);
  EXPECT_EQ(query.FieldCount(), 2);
  EXPECT_EQ(query.FieldByName("cName").AsString(), "Gro\xDFkunden");
  // After query is reopened with new SQL, the old column names are gone and FieldByName throws.
  EXPECT_THROW(query.FieldByName("kTicket"), EVelDatabaseError);
}

// ---- failures of the connection test ----

TVelCheckZRKLoginThread Check(int port, const std::string& password = kPassword) {
  // Builds and runs a connection test against a port, using the fixed user and the given password.
  // It is returned so callers can inspect its error and results.
  TVelCheckZRKLoginThread test;
  test.Host = "127.0.0.1";
  test.Port = port;
  test.Database = "zarkbase";
  test.Username = kUser;
  test.Password = password;
  test.LoginTimeout = 10;
  test.Execute();
  return test;
}

// An unsupported version makes the check fail without counting as an error, and it is reported
// under the version text key.
TEST(SourceCheck, UnsupportedVersionIsNotAnError) {
  TempFolder dir("source_check");
  RunSampleDb(ZRK_SAMPLE_DB_PATH,
              {"--out", dir.File("old.db"), "--tickets", "0", "--version", "1.7"});
  auto sim = StartSim(dir.File("old.db"));
  auto test = Check(sim->Port());
  ASSERT_FALSE(test.HasError()) << test.ErrorMessage;
  EXPECT_EQ(test.Version, "1.7");
  EXPECT_EQ(test.TicketCount, 0);
  const auto outcome = ZRKLoginOutcome(test);
  EXPECT_FALSE(outcome.Passed);
  EXPECT_FALSE(outcome.IsError);
  EXPECT_EQ(outcome.TextKey, "TVelConverter.ZRKLoginVersionText");
}

TEST(SourceCheck, WrongPasswordRefusedLoginAndClosedPort) {
  TempFolder dir("source_check");
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("z.db"), "--tickets", "1"});
  {
    auto sim = StartSim(dir.File("z.db"));
    auto test = Check(sim->Port(), "falsch");
    EXPECT_NE(test.ErrorMessage.find("Login failed for user 'sa'."), std::string::npos)
        << test.ErrorMessage;
    // A wrong password must not stop the simulator.
    EXPECT_TRUE(sim->Running());
  }
  {
    auto sim = StartSim(dir.File("z.db"), {"--refuse-logins"});
    auto test = Check(sim->Port());
    EXPECT_NE(test.ErrorMessage.find("Login failed"), std::string::npos) << test.ErrorMessage;
  }
  // Ends a simulator so nothing listens on its port any more. The check must then report both the
  // library's connect failure and the refused connection.
  int closedPort = 0;
  {
    auto sim = StartSim(dir.File("z.db"));
    closedPort = sim->Port();
  }  // stopped: nothing listens there now
  auto test = Check(closedPort);
  EXPECT_NE(test.ErrorMessage.find("Unable to connect"), std::string::npos) << test.ErrorMessage;
  EXPECT_NE(test.ErrorMessage.find("Connection refused"), std::string::npos) << test.ErrorMessage;
}

TEST(SourceCheck, MissingTablesReadAsTheirMessages) {
  TempFolder dir("source_check");
  // A database without the version row, then one with two.
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("z.db"), "--tickets", "1"});
  // Edits the SQLite file directly: first no version row, then two version rows and no tTicket
  // table. Both give the same version error. Only once a single row is left does the missing
  // tTicket table show.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("z.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DELETE FROM tversion", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  {
    auto sim = StartSim(dir.File("z.db"));
    EXPECT_EQ(Check(sim->Port()).ErrorMessage,
              "Error reading version from table \"dbo.tversion\".");
  }
  ASSERT_EQ(sqlite3_open(dir.File("z.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO tversion VALUES ('1.9'),('1.10'); DROP TABLE tTicket",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  {
    auto sim = StartSim(dir.File("z.db"));
    EXPECT_EQ(Check(sim->Port()).ErrorMessage,
              "Error reading version from table \"dbo.tversion\".");
  }
  ASSERT_EQ(sqlite3_open(dir.File("z.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db, "DELETE FROM tversion WHERE cVersion='1.9'", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  auto sim = StartSim(dir.File("z.db"));
  EXPECT_EQ(Check(sim->Port()).ErrorMessage, "Invalid object name 'Ticketsystem.tTicket'.");
}

// A generated database behind a simulator with faults of the test's choosing.
class SourceFaults : public ::testing::Test {
 protected:
  // Generates the database with the given ticket count, starts the simulator with the chosen
  // faults, and points connection at it and at database.
  void Serve(int tickets, const std::vector<std::string>& faults, const std::string& database) {
    RunSampleDb(ZRK_SAMPLE_DB_PATH,
                {"--out", dir.File("z.db"), "--tickets", std::to_string(tickets)});
    sim = StartSim(dir.File("z.db"), faults);
    SetServer(connection, sim->Port(), database);
  }

  TempFolder dir{"source_faults"};
  std::unique_ptr<ChildProcess> sim;
  TVelSourceConnection connection;
};

TEST_F(SourceFaults, DroppedConnectionFailsCleanly) {
  // set textsize and use count as two statements; the third SELECT finds the line gone.
  Serve(3, {"--drop-after", "4"}, "zarkbase");
  connection.Connect();
  TVelSourceQuery query(connection);
  query.SetSQL("SELECT kTicket FROM \"Ticketsystem\".\"tTicket\"");
  query.Open();
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);
  const std::string error = ErrorOf([&] { query.Open(); });
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(query.Active());
  // Later statements fail at once with the library's word, never hang.
  EXPECT_FALSE(ErrorOf([&] { query.Open(); }).empty());
  connection.Close();
  // Close followed by Connect opens a new connection, and the same query works on it again.
  connection.Connect();  // a new connection works again
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);
}

TEST_F(SourceFaults, SlowServerRunsIntoTheTimeout) {
  // A 3-second delay against a 1-second login timeout. The message must say "timed out" and must
  // not say "in progress".
  Serve(1, {"--delay-ms", "3000"}, "");
  connection.LoginTimeout = 1;
  const std::string error = ErrorOf([&] { connection.Connect(); });
  EXPECT_NE(error.find("timed out"), std::string::npos) << error;
  EXPECT_EQ(error.find("in progress"), std::string::npos) << error;
  EXPECT_FALSE(connection.Connected());
}

TEST_F(SourceFaults, StalledServerRunsIntoTheCommandTimeoutAndTheConnectionOpensAgain) {
  // set textsize and use count as two statements; the second SELECT gets no answer.
  Serve(3, {"--stall-after", "3"}, "zarkbase");
  connection.CommandTimeout = 1;
  connection.Connect();
  TVelSourceQuery query(connection);
  query.SetSQL("SELECT kTicket FROM \"Ticketsystem\".\"tTicket\"");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_FALSE(connection.Dead());

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { query.Open(); }),
            "The database server 127.0.0.1:" + std::to_string(sim->Port()) +
                " did not answer within 1 second");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The time waited must match the 1-second timeout: at least 900 ms and well under 10 s.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(connection.Dead());
  EXPECT_FALSE(connection.Connected());

  // Until it is opened again, statements fail at once and say why.
  start = std::chrono::steady_clock::now();
  // Once the connection is dead, Open fails within 500 ms with a "was lost" message instead of
  // waiting again.
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), "The connection to the database server 127.0.0.1:" +
                                                std::to_string(sim->Port()) + " was lost");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  connection.Connect();  // a new connection is answered again
  EXPECT_FALSE(connection.Dead());
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);

  // A server that stalls while the connection is set up fails Connect the same way.
  connection.Close();
  // With --stall-after 1, the server stops answering during connection setup, so Connect itself
  // hits the command timeout.
  auto setupStall = StartSim(dir.File("z.db"), {"--stall-after", "1"});
  connection.Port = setupStall->Port();
  EXPECT_EQ(ErrorOf([&] { connection.Connect(); }),
            "The database server 127.0.0.1:" + std::to_string(setupStall->Port()) +
                " did not answer within 1 second");
  EXPECT_FALSE(connection.Connected());
}

// 0 is no limit for the connection, also where the library has a time-out for every connection.
TEST_F(SourceFaults, NoCommandTimeoutWaitsForASlowAnswer) {
  Serve(1, {"--delay-ms", "1200"}, "zarkbase");
  // dbsettime sets the library's global time-out to 1 s. A CommandTimeout of 0 must still wait out
  // the 1.2 s delay. dbsettime(0) at the end restores no limit for later tests.
  dbsettime(1);  // the library is initialised by the connection
  EXPECT_EQ(ErrorOf([&] { connection.Connect(); }), "");
  TVelSourceQuery query(connection);
  query.SetSQL("SELECT kTicket FROM \"Ticketsystem\".\"tTicket\"");
  EXPECT_EQ(ErrorOf([&] { query.Open(); }), "");
  EXPECT_EQ(query.RecordCount(), 1);
  dbsettime(0);
}

}  // namespace

#endif
