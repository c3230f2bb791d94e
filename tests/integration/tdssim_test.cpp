// zrk-sqlserver-sim as FreeTDS's db-lib sees it: login, types, statements, faults, cancel.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sybdb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

#ifdef ZRK_SQLSERVER_SIM_PATH

namespace {

namespace fs = std::filesystem;
using tickora::test::ChildProcess;

// Both the simulator's command line (Start) and Connect's defaults use these credentials, so a
// login that uses them is expected to succeed.
constexpr char kUser[] = "sa";
constexpr char kPassword[] = "Geheim-123";

// What db-lib reported on this thread: server messages and library errors.
struct Reported {
  // Pairs of server message number and text, appended by OnMessage in arrival order; duplicates
  // are kept.
  std::vector<std::pair<int, std::string>> messages;
  // Pairs of db-lib error number and text from OnError; a failed login in the first test prints
  // only the first of them.
  std::vector<std::pair<int, std::string>> errors;
  // Linear scan; true as soon as any recorded server message carries this number.
  bool HasMessage(int number) const {
    for (const auto& m : messages)
      if (m.first == number) return true;
    return false;
  }
  // Gives the text of the first message with this number, or an empty string when none arrived, so
  // comparing against an expected text fails the check instead of crashing.
  std::string Text(int number) const {
    for (const auto& m : messages)
      if (m.first == number) return m.second;
    return {};
  }
};
// The handlers are registered once for the whole process, but each thread fills only its own copy,
// so worker threads in the concurrency tests do not mix their reports; SetUp and several tests
// reset it with t_reported = {}.
thread_local Reported t_reported;

// Stores the message number and text; a null text is stored as an empty string.
int OnMessage(DBPROCESS*, DBINT number, int, int, char* text, char*, char*, int) {
  t_reported.messages.emplace_back(number, text ? text : "");
  return 0;
}

// Stores the error, then returns INT_CANCEL so the db-lib call that failed reports FAIL to the
// test.
int OnError(DBPROCESS*, int, int number, int, char* text, char*) {
  t_reported.errors.emplace_back(number, text ? text : "");
  return INT_CANCEL;
}

// std::call_once makes dbinit and the handler registration run only once per process, even when
// several threads call Connect at the same moment, as the overlap test does.
void InitDbLib() {
  static std::once_flag once;
  std::call_once(once, [] {
    dbinit();
    dbmsghandle(OnMessage);
    dberrhandle(OnError);
    // A 10 s login timeout and a 30 s query timeout cap how long a test can hang on a silent
    // simulator.
    dbsetlogintime(10);
    dbsettime(30);
  });
}

// unique_ptr never calls its deleter for null, so a failed dbopen yields an empty Db that tests
// can check with ASSERT_TRUE or EXPECT_FALSE.
struct DbProcessCloser {
  void operator()(DBPROCESS* p) const { dbclose(p); }
};
using Db = std::unique_ptr<DBPROCESS, DbProcessCloser>;

// Builds a LOGINREC and opens a connection to the loopback port. It returns an empty Db when
// dbopen fails, and the reason is then in t_reported.
Db Connect(int port, const std::string& user = kUser, const std::string& password = kPassword,
           const std::string& database = "Tickora") {
  InitDbLib();
  LOGINREC* login = dblogin();
  DBSETLUSER(login, user.c_str());
  DBSETLPWD(login, password.c_str());
  DBSETLAPP(login, "tdssim_test");
  // With CP1252 as the client charset, text columns arrive in that encoding, which
  // ColumnTypesValuesAndNulls checks byte for byte.
  DBSETLCHARSET(login, "CP1252");
  // An empty database name leaves the login without one.
  if (!database.empty()) DBSETLDBNAME(login, database.c_str());
  const std::string server = "127.0.0.1:" + std::to_string(port);
  Db db(dbopen(login, server.c_str()));
  // The login record is only used by dbopen, so it is freed whether the open worked or not.
  dbloginfree(login);
  return db;
}

// Raw bytes of a column of the current row; none for NULL.
std::optional<std::string> Data(DBPROCESS* db, int column) {
  // dbdata gives null for a NULL value. An empty non-NULL value gives a non-null pointer with
  // length 0, which becomes an empty string rather than nullopt.
  const BYTE* data = dbdata(db, column);
  if (!data) return std::nullopt;
  // The copy uses the explicit length because binary values may hold zero bytes.
  return std::string(reinterpret_cast<const char*>(data),
                     static_cast<size_t>(dbdatlen(db, column)));
}

// Runs one statement and returns its rows as raw bytes (NULL as none); fails the test on error.
std::vector<std::vector<std::optional<std::string>>> Query(DBPROCESS* db, const std::string& sql) {
  // Every row of every result set goes into this one flat list.
  std::vector<std::vector<std::optional<std::string>>> rows;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // after a failure the loop below still drains whatever results exist.
  EXPECT_EQ(dbcmd(db, sql.c_str()), SUCCEED);
  EXPECT_EQ(dbsqlexec(db), SUCCEED) << sql;
  // The outer loop walks the result sets and the inner one walks their rows; the column count is
  // read from the current result set.
  while (dbresults(db) == SUCCEED) {
    while (dbnextrow(db) == REG_ROW) {
      std::vector<std::optional<std::string>> row;
      // db-lib numbers columns from 1.
      for (int c = 1; c <= dbnumcols(db); ++c)
        row.push_back(Data(db, c));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// Reads exactly 4 raw bytes as the host's int32. A NULL or a value of any other size records a
// failure and yields 0.
int32_t Int(const std::optional<std::string>& bytes) {
  int32_t v = 0;
  EXPECT_TRUE(bytes && bytes->size() == 4);
  if (bytes && bytes->size() == 4) std::memcpy(&v, bytes->data(), 4);
  return v;
}

// Deterministic pseudo-random bytes: the same size and seed always give the same bytes, so the
// fixture and the blob test can compare without storing a copy. Each byte comes from bits 16 to 23
// of the state after its step.
std::string Blob(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    out[i] = static_cast<char>(seed >> 16);
  }
  return out;
}

// 5*1024*1024 + 17 = 5242897 bytes, just over 5 MiB and not a multiple of 1024; integer division
// stores 5120 as nFileSizeKB.
constexpr size_t kBigBlob = 5 * 1024 * 1024 + 17;
// Must match the bound of 20000 in the fixture's recursive CTE; COUNT(*) and the TOP (2) check
// compare against it.
constexpr int kManyRows = 20000;

// A database with the source system's column types and a few tables of the statements it runs.
void CreateFixture(const std::string& file) {
  // The tables are created without schema prefixes, while the tests query them as dbo.x or
  // Ticketsystem.x.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Row 2 of tTypes is all NULL and row 3 holds zeros and empty values. tTicket gets 20000 rows
  // with kStatus = i % 3 and cBetreff 'Betreff i'.
  const char* schema = R"sql(
    CREATE TABLE tversion (cVersion NVARCHAR(20));
    INSERT INTO tversion VALUES ('1.10.3');
    CREATE TABLE tTypes (kId INT, nTiny TINYINT, nBit BIT, dWhen DATETIME, cText "NVARCHAR(MAX)",
                         cShort NVARCHAR(50), bData "VARBINARY(MAX)");
    INSERT INTO tTypes VALUES (1, 200, 1, '2024-05-17 13:45:30.123', 'Grüße €', 'kurz', x'00FF10');
    INSERT INTO tTypes VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL);
    INSERT INTO tTypes VALUES (3, 0, 0, '1753-01-01', '', '', x'');
    CREATE TABLE tDates (k INT, d DATETIME);
    INSERT INTO tDates VALUES (1, '2024-05-17 00:00:00.001'), (2, '2024-05-17 00:00:00.005'),
                              (3, '2024-05-17T23:59:59.999'), (4, '9999-12-31 23:59:59.997'),
                              (5, '2024-02-29 12:00');
    CREATE TABLE tTicket (kTicket INT PRIMARY KEY, kStatus INT, cBetreff "NVARCHAR(MAX)");
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
      INSERT INTO tTicket SELECT i, i % 3, 'Betreff ' || i FROM n;
    CREATE TABLE tLabel (kLabel INT, nTyp TINYINT, cName NVARCHAR(255));
    INSERT INTO tLabel VALUES (1, 5, 'Oben'), (2, 5, 'Mitte'), (3, 5, 'Unten'), (4, 1, 'Anders');
    CREATE TABLE tVaterLabelLabel (kLabel INT, kVater INT);
    INSERT INTO tVaterLabelLabel VALUES (2, 1), (3, 2);
    CREATE TABLE tFile (kFile INT, cFileType NVARCHAR(10), cFileName NVARCHAR(255),
                        nFileSizeKB INT, bFile "VARBINARY(MAX)");
  )sql";
  char* error = nullptr;
  // On failure, SQLite's error text is printed; a fatal assertion here returns only from
  // CreateFixture.
  ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, &error), SQLITE_OK) << error;
  sqlite3_stmt* st = nullptr;
  // Parameter ?1 is the blob and ?2 the size in KB, which is why the two binds below go in that
  // order.
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO tFile VALUES (5, 'html', 'a.html', ?2, ?1)", -1,
                               &st, nullptr),
            SQLITE_OK);
  const std::string blob = Blob(kBigBlob, 7);
  // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
  sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, static_cast<int>(blob.size() / 1024));
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Builds one fixture database per test process in a temporary directory, shared by all tests; each
// test starts its own simulator process.
class TdsSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Putting the pid in the directory name keeps simultaneous runs of the test binary apart.
    dir_ = new fs::path(fs::temp_directory_path() / ("tdssim_test_" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    CreateFixture(Database());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  // Valid only after SetUpTestSuite has set dir_.
  static std::string Database() { return (*dir_ / "zrk.sqlite").string(); }

  // Starts the simulator on port 0 with the fixture database and credentials, then appends any
  // fault flags; tests read the port chosen through Port().
  static std::unique_ptr<ChildProcess> Start(std::vector<std::string> faults = {}) {
    std::vector<std::string> args = {
        ZRK_SQLSERVER_SIM_PATH, "--db",   Database(), "--port", "0", "--user", kUser,
        "--password",           kPassword};
    args.insert(args.end(), faults.begin(), faults.end());
    return std::make_unique<ChildProcess>(args);
  }

  // The reset keeps reports left over from an earlier test on the same thread from satisfying
  // HasMessage.
  void SetUp() override { t_reported = {}; }

  static fs::path* dir_;
};
fs::path* TdsSimTest::dir_ = nullptr;

TEST_F(TdsSimTest, LoginReadsVersionAndCountsTickets) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db) << (t_reported.errors.empty() ? "" : t_reported.errors[0].second);
  EXPECT_STREQ(dbname(db.get()), "Tickora");

  auto rows = Query(db.get(), R"(SELECT cVersion FROM "dbo"."tversion";)");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "1.10.3");
  // DBCOUNT is the number of rows in the result just read.
  EXPECT_EQ(DBCOUNT(db.get()), 1);

  ASSERT_EQ(dbcmd(db.get(), R"(SELECT COUNT(*) FROM "Ticketsystem"."tTicket";)"), SUCCEED);
  ASSERT_EQ(dbsqlexec(db.get()), SUCCEED);
  ASSERT_EQ(dbresults(db.get()), SUCCEED);
  // COUNT(*) must arrive as a 4-byte integer, because Int reads only that size.
  EXPECT_EQ(dbcoltype(db.get(), 1), SYBINT4);
  ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
  EXPECT_EQ(Int(Data(db.get(), 1)), kManyRows);
  EXPECT_EQ(dbnextrow(db.get()), NO_MORE_ROWS);
  // After its single row, the statement has no further result set.
  EXPECT_EQ(dbresults(db.get()), NO_MORE_RESULTS);
}

TEST_F(TdsSimTest, WrongCredentialsGetTheServersLoginError) {
  auto sim = Start();
  const struct {
    const char* user;
    const char* password;
  } cases[] = {{kUser, "geheim-123"}, {kUser, ""}, {"nobody", kPassword}};
  for (const auto& c : cases) {
    // Reset for each case, so that Text finds this login's message and not an earlier one.
    t_reported = {};
    Db db = Connect(sim->Port(), c.user, c.password);
    EXPECT_FALSE(db) << c.user << "/" << c.password;
    EXPECT_EQ(t_reported.Text(18456), std::string("Login failed for user '") + c.user + "'.");
  }
  t_reported = {};
  // Login names match without regard to case, while passwords must match case exactly, as the
  // first case shows.
  EXPECT_TRUE(Connect(sim->Port(), "SA", kPassword)) << "login names are not case-sensitive";
}

TEST_F(TdsSimTest, ColumnTypesValuesAndNulls) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  ASSERT_EQ(dbcmd(db.get(), R"(SELECT * FROM "dbo"."tTypes" ORDER BY kId)"), SUCCEED);
  ASSERT_EQ(dbsqlexec(db.get()), SUCCEED);
  ASSERT_EQ(dbresults(db.get()), SUCCEED);
  ASSERT_EQ(dbnumcols(db.get()), 7);
  // Both NVARCHAR columns arrive as SYBCHAR and VARBINARY as SYBBINARY.
  const int types[] = {SYBINT4, SYBINT1, SYBBIT, SYBDATETIME, SYBCHAR, SYBCHAR, SYBBINARY};
  const char* names[] = {"kId", "nTiny", "nBit", "dWhen", "cText", "cShort", "bData"};
  for (int c = 1; c <= 7; ++c) {
    EXPECT_EQ(dbcoltype(db.get(), c), types[c - 1]) << names[c - 1];
    EXPECT_STREQ(dbcolname(db.get(), c), names[c - 1]);
  }

  ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
  EXPECT_EQ(Int(Data(db.get(), 1)), 1);
  // TINYINT 200 arrives as a single unsigned byte.
  EXPECT_EQ(*Data(db.get(), 2), std::string(1, static_cast<char>(200)));
  EXPECT_EQ(*Data(db.get(), 3), std::string(1, '\1'));
  DBDATETIME when{};
  // A DATETIME is 8 bytes: dtdays counts days from the base date and dttime counts 1/300 s since
  // midnight.
  ASSERT_EQ(Data(db.get(), 4)->size(), sizeof when);
  std::memcpy(&when, dbdata(db.get(), 4), sizeof when);
  EXPECT_EQ(when.dtdays, 45427);                                  // 2024-05-17
  // 13:45:30 is 49530 s; times 300 gives 14859000 ticks. Then .123 s times 300 is 36.9, which
  // rounds to 37, for 14859037 in total.
  EXPECT_EQ(when.dttime, (13 * 3600 + 45 * 60 + 30) * 300 + 37);  // .123 s = 37/300 s
  EXPECT_EQ(*Data(db.get(), 5),
            "Gr\xFC\xDF"
            "e \x80");  // CP1252
  EXPECT_EQ(*Data(db.get(), 6), "kurz");
  EXPECT_EQ(*Data(db.get(), 7), std::string("\x00\xFF\x10", 3));

  ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
  EXPECT_EQ(Int(Data(db.get(), 1)), 2);
  for (int c = 2; c <= 7; ++c) {
    // NULL columns give a null pointer and a length of 0.
    EXPECT_EQ(dbdata(db.get(), c), nullptr) << names[c - 1];
    EXPECT_EQ(dbdatlen(db.get(), c), 0) << names[c - 1];
  }

  ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
  EXPECT_EQ(*Data(db.get(), 2), std::string(1, '\0'));
  EXPECT_EQ(*Data(db.get(), 3), std::string(1, '\0'));
  std::memcpy(&when, dbdata(db.get(), 4), sizeof when);
  // dtdays is negative because this day lies before the base date.
  EXPECT_EQ(when.dtdays, -53690);  // 1753-01-01, the first day of DATETIME
  EXPECT_EQ(when.dttime, 0);
  // Empty text and binary values give a non-null pointer with length 0, so Data returns an empty
  // string for them.
  for (int c : {5, 6, 7}) {
    EXPECT_NE(dbdata(db.get(), c), nullptr) << "empty is not NULL: " << names[c - 1];
    EXPECT_EQ(dbdatlen(db.get(), c), 0);
  }
  EXPECT_EQ(dbnextrow(db.get()), NO_MORE_ROWS);
  EXPECT_EQ(DBCOUNT(db.get()), 3);
}

TEST_F(TdsSimTest, DatetimesAreRoundedToThreeHundredthsAsSqlServerDoes) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // The ticks are 1/300 s. For example, .005 s is 1.5 ticks and is expected as 2, while .999 s at
  // the end of a day carries over into dtdays + 1 with 0 ticks.
  const struct {
    int32_t days;
    int32_t ticks;
  } expected[] = {
      {45427, 0},                  // .001 s rounds down to .000
      {45427, 2},                  // .005 s rounds up to .007
      {45428, 0},                  // .999 s at the day's end is the next midnight
      {2958463, 86400 * 300 - 1},  // the last DATETIME
      {45349, 12 * 3600 * 300},    // a leap day
  };
  auto rows = Query(db.get(), "SELECT d FROM dbo.tDates ORDER BY k");
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    DBDATETIME when{};
    // Each value must be non-NULL and exactly 8 bytes before it is copied.
    ASSERT_TRUE(rows[i][0] && rows[i][0]->size() == sizeof when);
    std::memcpy(&when, rows[i][0]->data(), sizeof when);
    EXPECT_EQ(when.dtdays, expected[i].days) << "row " << i + 1;
    EXPECT_EQ(when.dttime, expected[i].ticks) << "row " << i + 1;
  }
}

TEST_F(TdsSimTest, SeveralMiBVarbinaryArriveExactly) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // The text size is raised to the int32 maximum, so that a value of kBigBlob bytes is not capped.
  dbsetopt(db.get(), DBTEXTSIZE, "2147483647", 0);
  auto rows = Query(db.get(), R"(SELECT * FROM "dbo"."tFile" WHERE "dbo"."tFile"."kFile"=5)");
  ASSERT_EQ(rows.size(), 1u);
  // Index 4 is bFile, the fifth column of tFile.
  ASSERT_TRUE(rows[0][4]);
  EXPECT_EQ(rows[0][4]->size(), kBigBlob);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of bytes.
  EXPECT_TRUE(*rows[0][4] == Blob(kBigBlob, 7)) << "the blob's bytes differ";
}

TEST_F(TdsSimTest, SourceStatementsRunUnchanged) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // Both tables carry kLabel; the label without parent comes first in descending order.
  auto rows = Query(
      db.get(),
      R"(SELECT * FROM "dbo"."tLabel" LEFT JOIN "Ticketsystem"."tVaterLabelLabel" ON "dbo"."tLabel"."kLabel" = "Ticketsystem"."tVaterLabelLabel"."kLabel" WHERE "dbo"."tLabel"."nTyp"=5 ORDER BY "dbo"."tLabel"."kLabel" DESC;)");
  // The labels with nTyp 5 are 1, 2 and 3; descending order gives 3, 2, 1.
  ASSERT_EQ(rows.size(), 3u);
  // Three columns come from tLabel and two from tVaterLabelLabel, so column 4 is the second
  // kLabel.
  EXPECT_EQ(dbnumcols(db.get()), 5);
  EXPECT_STREQ(dbcolname(db.get(), 4), "kLabel");
  EXPECT_EQ(Int(rows[0][0]), 3);
  // Row 0 is label 3, whose link row (3, 2) gives the parent 2.
  EXPECT_EQ(Int(rows[0][4]), 2);
  // Row 2 is label 1, which has no link row, so the joined kVater is NULL.
  EXPECT_FALSE(rows[2][4]) << "the top label has no parent";

  rows = Query(
      db.get(),
      R"(SELECT kTicket FROM "Ticketsystem"."tTicket" WHERE "Ticketsystem"."tTicket"."kTicket"=17;)");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Int(rows[0][0]), 17);
  // The RIGHT JOIN keeps all four labels. Labels 1 and 4 have no parent and become -1, so ORDER BY
  // 1 gives -1, -1, 1, 2.
  rows = Query(db.get(),
               "SELECT ISNULL(kVater, -1) FROM Ticketsystem.tVaterLabelLabel RIGHT JOIN "
               "dbo.tLabel ON tLabel.kLabel = tVaterLabelLabel.kLabel ORDER BY 1");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Int(rows[0][0]), -1);
  EXPECT_EQ(Int(rows[3][0]), 2);
  // Semicolons inside literals, quoted names and comments do not end a statement.
  rows = Query(
      db.get(),
      "SELECT cVersion AS [a;b] FROM dbo.tversion /* ; */ WHERE cVersion <> 'x;''y' -- ;\n;;");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(dbcolname(db.get(), 1), "a;b");
  // TOP (2) in descending order gives 20000 and then 19999, so the second row is kManyRows - 1.
  rows = Query(db.get(), "SELECT TOP (2) kTicket FROM dbo.tTicket ORDER BY kTicket DESC -- two");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Int(rows[1][0]), kManyRows - 1);
  rows = Query(db.get(), "SELECT TOP 1 [cName] FROM dbo.tLabel WHERE cName = N'Mitte'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "Mitte");
}

// Statements of the same shape with different numbers are run in turn, and each must return its
// own rows.
TEST_F(TdsSimTest, StatementsThatDifferInNumbersAnswerEachForItsOwn) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  const std::string byKey =
      R"(SELECT kTicket, kStatus FROM "Ticketsystem"."tTicket" WHERE "Ticketsystem"."tTicket"."kTicket"=)";
  const struct {
    std::string sql;
    std::vector<int32_t> keys;  // first column of each row
    // A negative value skips the second-column check; cases that give only two fields keep this
    // default of -1.
    int32_t second = -1;        // second column of the first row, when there is one to check
  } cases[] = {
      {byKey + "17;", {17}, 17 % 3},
      {byKey + "4711;", {4711}, 4711 % 3},
      {byKey + "17;", {17}, 17 % 3},
      {byKey + "19999;", {19999}, 19999 % 3},
      {byKey + "(-5);", {}},
      {"SELECT kTicket FROM dbo.tTicket WHERE kTicket <= 3", {1, 2, 3}},
      {"SELECT kTicket FROM dbo.tTicket WHERE kTicket <= 5", {1, 2, 3, 4, 5}},
      {"SELECT kTicket, 7 FROM dbo.tTicket WHERE kTicket >= 10 AND kTicket<12", {10, 11}, 7},
      {"SELECT kTicket, 8 FROM dbo.tTicket WHERE kTicket >= 20 AND kTicket<21", {20}, 8},
      // A column number stays a column number; decimals are no integers.
      {"SELECT kTicket FROM dbo.tTicket WHERE kTicket < 4 ORDER BY 1 DESC", {3, 2, 1}},
      {"SELECT kTicket FROM dbo.tTicket WHERE kTicket = 2.0", {2}},
      {"SELECT kTicket FROM dbo.tTicket WHERE kTicket = 2.5", {}},
      // Numbers inside literals and quoted names stay text.
      {"SELECT kTicket FROM dbo.tTicket WHERE cBetreff = 'Betreff 12'", {12}},
      {"SELECT kTicket FROM dbo.tTicket WHERE cBetreff = 'Betreff 13'", {13}},
  };
  for (const auto& c : cases) {
    // Failures inside the loop name the statement that caused them.
    SCOPED_TRACE(c.sql);
    const auto rows = Query(db.get(), c.sql);
    ASSERT_EQ(rows.size(), c.keys.size());
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(Int(rows[i][0]), c.keys[i]);
    // The second-column check runs only when the case gives a value and at least one row came
    // back; the (-5) case returns none.
    if (c.second >= 0 && !rows.empty()) {
      EXPECT_EQ(Int(rows[0][1]), c.second);
    }
  }
  // A statement that is wrong after its numbers is reported as it was sent.
  t_reported = {};
  // The two numbers next to each other form the syntax error, and the report must quote the second
  // one as it was sent.
  ASSERT_EQ(dbcmd(db.get(), "SELECT kTicket FROM dbo.tTicket WHERE kTicket = 5 6"), SUCCEED);
  EXPECT_EQ(dbsqlexec(db.get()), FAIL);
  // Results are drained until none are left or the connection dies, so pending results cannot
  // block the next command.
  while (dbresults(db.get()) != NO_MORE_RESULTS && !DBDEAD(db.get())) {
  }
  EXPECT_NE(t_reported.Text(102).find("\"6\""), std::string::npos) << t_reported.Text(102);
}

TEST_F(TdsSimTest, UseAndSetAreAcknowledged) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // dbuse switches the database; the server must confirm this with message 5701.
  EXPECT_EQ(dbuse(db.get(), "Andere"), SUCCEED);
  EXPECT_STREQ(dbname(db.get()), "Andere");
  EXPECT_TRUE(t_reported.HasMessage(5701));
  // Each statement must give exactly one result set, and the inner loop drains any more.
  for (const char* sql : {"SET TEXTSIZE 2147483647", "set ansi_nulls on", "use Tickora"}) {
    ASSERT_EQ(dbcmd(db.get(), sql), SUCCEED);
    EXPECT_EQ(dbsqlexec(db.get()), SUCCEED) << sql;
    EXPECT_EQ(dbresults(db.get()), SUCCEED) << sql;
    while (dbresults(db.get()) == SUCCEED) {
    }
  }
  // The last statement switched the connection back to the original database.
  EXPECT_STREQ(dbname(db.get()), "Tickora");
}

TEST_F(TdsSimTest, WritesAndErrorsAreRefused) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // Each statement is paired with the message number it must produce.
  const struct {
    const char* sql;
    int message;
  } cases[] = {
      {"INSERT INTO dbo.tversion VALUES ('2.0')", 3906},
      {"UPDATE \"dbo\".\"tversion\" SET cVersion = '2.0'", 3906},
      {"DELETE FROM dbo.tversion", 3906},
      {"DROP TABLE dbo.tversion", 3906},
      {"EXEC sp_who", 3906},
      {"WITH x AS (SELECT 1) DELETE FROM dbo.tversion", 3906},
      {"ATTACH DATABASE ':memory:' AS x", 3906},
      {"SELECT * FROM \"dbo\".\"tGibtEsNicht\"", 208},
      {"SELECT cGibtEsNicht FROM dbo.tversion", 207},
      {"SELECT FROM WHERE", 102},
      {"SELECT 1 FROM dbo.tversion WHERE cVersion = '\xC3\xA4' ORDER BY", 102},
  };
  for (const auto& c : cases) {
    // Reset for each case, so HasMessage sees only this statement's reports.
    t_reported = {};
    ASSERT_EQ(dbcmd(db.get(), c.sql), SUCCEED);
    EXPECT_EQ(dbsqlexec(db.get()), FAIL) << c.sql;
    while (dbresults(db.get()) != NO_MORE_RESULTS && !DBDEAD(db.get())) {
    }
    EXPECT_TRUE(t_reported.HasMessage(c.message)) << c.sql;
  }
  // After the loop, t_reported holds only the reports of the last case, whose number is 102.
  EXPECT_EQ(t_reported.Text(102).empty(), false);
  // An error whose text quotes a very long statement still arrives as one well-formed message.
  t_reported = {};
  // The statement is over 80000 characters long. Its error must still arrive as one message, and
  // the connection must stay alive.
  const std::string longSql =
      "SELECT * FROM dbo.tversion " + std::string(40000, 'x') + " " + std::string(40000, 'y');
  ASSERT_EQ(dbcmd(db.get(), longSql.c_str()), SUCCEED);
  EXPECT_EQ(dbsqlexec(db.get()), FAIL);
  while (dbresults(db.get()) != NO_MORE_RESULTS && !DBDEAD(db.get())) {
  }
  EXPECT_TRUE(t_reported.HasMessage(102));
  EXPECT_FALSE(DBDEAD(db.get()));
  // The refusals changed nothing and the connection still serves.
  auto rows = Query(db.get(), "SELECT cVersion FROM dbo.tversion");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "1.10.3");
  // A write behind a SELECT in the same batch is refused too.
  t_reported = {};
  // SELECT 1 may deliver a result before the DELETE is refused, so dbsqlexec's return is ignored
  // and all rows are drained.
  ASSERT_EQ(dbcmd(db.get(), "SELECT 1; DELETE FROM dbo.tversion"), SUCCEED);
  dbsqlexec(db.get());
  while (dbresults(db.get()) != NO_MORE_RESULTS && !DBDEAD(db.get())) {
    while (dbnextrow(db.get()) == REG_ROW) {
    }
  }
  EXPECT_TRUE(t_reported.HasMessage(3906));
  // tversion must still hold its one row.
  EXPECT_EQ(Query(db.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
}

TEST_F(TdsSimTest, RefusedLoginsFault) {
  // With --refuse-logins, even the correct credentials are refused with message 18456.
  auto sim = Start({"--refuse-logins"});
  EXPECT_FALSE(Connect(sim->Port()));
  EXPECT_TRUE(t_reported.HasMessage(18456));
}

TEST_F(TdsSimTest, DropAfterStatementsFault) {
  // With --drop-after 2, two statements are served; the third must fail and mark the connection
  // dead.
  auto sim = Start({"--drop-after", "2"});
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  EXPECT_EQ(Query(db.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
  EXPECT_EQ(Query(db.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
  ASSERT_EQ(dbcmd(db.get(), "SELECT cVersion FROM dbo.tversion"), SUCCEED);
  EXPECT_EQ(dbsqlexec(db.get()), FAIL);
  EXPECT_TRUE(DBDEAD(db.get()));
  // The count is per connection: a new one is served again.
  Db again = Connect(sim->Port());
  // A new connection must be served again, so the count is kept per connection.
  ASSERT_TRUE(again);
  EXPECT_EQ(Query(again.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
}

TEST_F(TdsSimTest, DelayFaultHoldsEveryAnswer) {
  // Each answer waits 400 ms, so the login (pre-login plus login answer) must take at least 800 ms
  // and a query at least 400 ms.
  auto sim = Start({"--delay-ms", "400"});
  const auto start = std::chrono::steady_clock::now();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  const auto loggedIn = std::chrono::steady_clock::now();
  EXPECT_GE(loggedIn - start, std::chrono::milliseconds(800)) << "pre-login and login answers";
  EXPECT_EQ(Query(db.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - loggedIn, std::chrono::milliseconds(400));
}

TEST_F(TdsSimTest, ServesConnectionsConcurrently) {
  auto sim = Start({"--delay-ms", "50"});
  // An idle connection must not hold up the others.
  Db idle = Connect(sim->Port());
  // This connection stays open without sending any statement while the worker threads run.
  ASSERT_TRUE(idle);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  // Six threads each open their own connection and run five queries expecting 10 * (t + 1) rows,
  // for example 10 rows for thread 0 and 60 for thread 5.
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, t] {
      Db db = Connect(sim->Port());
      // Any failure returns before good is incremented, so good counts only threads whose every
      // query was right.
      if (!db) return;
      for (int i = 0; i < 5; ++i) {
        const std::string sql =
            "SELECT kTicket FROM \"Ticketsystem\".\"tTicket\" WHERE \"kTicket\" <= " +
            std::to_string(10 * (t + 1));
        if (dbcmd(db.get(), sql.c_str()) != SUCCEED || dbsqlexec(db.get()) != SUCCEED) return;
        int rows = 0;
        while (dbresults(db.get()) == SUCCEED)
          while (dbnextrow(db.get()) == REG_ROW)
            ++rows;
        if (rows != 10 * (t + 1)) return;
      }
      ++good;
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(good, 6);
}

TEST_F(TdsSimTest, StatementsOfSeveralSessionsOverlap) {
  constexpr int kDelayMs = 400;
  constexpr int kSessions = 4;
  auto sim = Start({"--delay-ms", std::to_string(kDelayMs)});
  // The handles start empty, and each login thread fills one of them.
  std::vector<Db> sessions(kSessions);
  {
    std::vector<std::thread> logins;
    for (auto& db : sessions)
      logins.emplace_back([&] { db = Connect(sim->Port()); });
    for (auto& t : logins)
      t.join();
  }
  for (const auto& db : sessions)
    ASSERT_TRUE(db);
  // Served one after the other, the statements would take kSessions times the delay.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (auto& db : sessions) {
    threads.emplace_back([&] {
      if (dbcmd(db.get(), "SELECT cVersion FROM dbo.tversion") != SUCCEED ||
          dbsqlexec(db.get()) != SUCCEED)
        return;
      int rows = 0;
      while (dbresults(db.get()) == SUCCEED)
        while (dbnextrow(db.get()) == REG_ROW)
          ++rows;
      if (rows == 1) ++good;
    });
  }
  for (auto& t : threads)
    t.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(good, kSessions);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kDelayMs));
  // With 4 sessions and 400 ms, serving them one by one would take 1600 ms; the bound here is 1200
  // ms.
  EXPECT_LT(elapsed, std::chrono::milliseconds(kDelayMs * (kSessions - 1)))
      << "statements of different sessions waited for each other";
}

TEST_F(TdsSimTest, CancelStopsAResultAndTheConnectionGoesOn) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // With 10, the cancel comes after some rows were read; with 0, it comes before the first row.
  for (const int readRows : {10, 0}) {
    ASSERT_EQ(dbcmd(db.get(), R"(SELECT * FROM "Ticketsystem"."tTicket" ORDER BY "kTicket")"),
              SUCCEED);
    ASSERT_EQ(dbsqlexec(db.get()), SUCCEED);
    ASSERT_EQ(dbresults(db.get()), SUCCEED);
    for (int i = 0; i < readRows; ++i)
      ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
    // After the cancel, the next query must get its own single row and not rows left over from the
    // 20000-row result.
    EXPECT_EQ(dbcancel(db.get()), SUCCEED);
    EXPECT_FALSE(DBDEAD(db.get()));
    auto rows = Query(db.get(), "SELECT kTicket FROM dbo.tTicket WHERE kTicket = 19999");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Int(rows[0][0]), 19999);
  }
  // A small result that was sent whole before the cancel.
  ASSERT_EQ(dbcmd(db.get(), "SELECT * FROM dbo.tLabel"), SUCCEED);
  ASSERT_EQ(dbsqlexec(db.get()), SUCCEED);
  ASSERT_EQ(dbresults(db.get()), SUCCEED);
  ASSERT_EQ(dbnextrow(db.get()), REG_ROW);
  // The cancel comes after the first of four rows.
  EXPECT_EQ(dbcancel(db.get()), SUCCEED);
  EXPECT_EQ(Query(db.get(), "SELECT cVersion FROM dbo.tversion").size(), 1u);
}

TEST_F(TdsSimTest, SigtermStopsTheServerWithOpenConnections) {
  auto sim = Start();
  Db db = Connect(sim->Port());
  ASSERT_TRUE(db);
  // Stop returns the child's wait status, which must show a normal exit with status 0.
  const int status = sim->Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  ASSERT_EQ(dbcmd(db.get(), "SELECT 1"), SUCCEED);
  // The server is gone, so the next statement on the open connection fails.
  EXPECT_EQ(dbsqlexec(db.get()), FAIL);
}

TEST_F(TdsSimTest, BadDatabaseFileEndsTheProgramWithAnError) {
  // A plain text file that is not an SQLite database.
  const std::string notDb = (*dir_ / "not-a-db.sqlite").string();
  {
    std::FILE* f = std::fopen(notDb.c_str(), "wb");
    std::fputs("this is no database file, just text long enough to be looked at", f);
    std::fclose(f);
  }
  // For both the non-database file and the missing one, the test expects ChildProcess's
  // constructor to throw std::runtime_error.
  for (const std::string& file : {notDb, (*dir_ / "missing.sqlite").string()}) {
    EXPECT_THROW(ChildProcess({ZRK_SQLSERVER_SIM_PATH, "--db", file, "--port", "0", "--user", kUser,
                               "--password", kPassword}),
                 std::runtime_error)
        << file;
  }
  // The simulator must not create the missing database file.
  EXPECT_FALSE(fs::exists(*dir_ / "missing.sqlite")) << "read-only: nothing is created";
}

}  // namespace

#endif  // ZRK_SQLSERVER_SIM_PATH
