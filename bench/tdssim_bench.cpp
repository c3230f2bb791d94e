// Rows per second of a 100 000-row SELECT through zrk-sqlserver-sim, read with FreeTDS db-lib
// as the migration reads the source database (all rows fetched).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sybdb.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "../tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
// The simulator, which serves the SQLite file that CreateDatabase writes.
constexpr char kSimPath[] = TICKORA_BINARY_DIR "/tools/zrk-sqlserver-sim/zrk-sqlserver-sim";

// A ticket-like table: keys, small integers, a flag, a date and a subject.
std::string CreateDatabase() {
  const fs::path file =
      fs::temp_directory_path() / ("tdssim_bench_" + std::to_string(::getpid()) + ".sqlite");
  // Clears a file left by an earlier process with the same id, so CREATE TABLE does not fail.
  fs::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  // One script: create the table, then a recursive CTE inserts all kRows rows in one statement.
  // One row in four has a NULL date, and the subject carries non-ASCII text.
  const std::string sql =
      "CREATE TABLE tTicket (kTicket INT PRIMARY KEY, kStatus INT, nPrioritaet TINYINT, "
      "nIstInPapierkorb BIT, dWiedervorlage DATETIME, cBetreff \"NVARCHAR(MAX)\");"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kRows) +
      ") INSERT INTO tTicket SELECT i, i % 5, i % 3, i % 2, "
      "CASE WHEN i % 4 = 0 THEN NULL ELSE '2024-05-17 13:45:30.123' END, "
      "'Anfrage Nr. ' || i || ' zur Rechnung über 100 €' FROM n;";
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before sqlite3_free releases the message that sqlite3_exec allocated.
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  sqlite3_close(db);
  return file.string();
}

struct Fixture {
  // Members initialise in declaration order: the database exists before the simulator starts, and
  // the simulator runs before the constructor logs in.
  std::string database = CreateDatabase();
  tickora::test::ChildProcess sim{
      {kSimPath, "--db", database, "--port", "0", "--user", "sa", "--password", "bench"}};
  DBPROCESS* db = nullptr;

  Fixture() {
    dbinit();
    LOGINREC* login = dblogin();
    DBSETLUSER(login, "sa");
    DBSETLPWD(login, "bench");
    // Text columns are converted to CP1252 by the client, and BM_SelectTicketRows includes that
    // conversion in its time.
    DBSETLCHARSET(login, "CP1252");
    DBSETLDBNAME(login, "Tickora");
    const std::string server = "127.0.0.1:" + std::to_string(sim.Port());
    db = dbopen(login, server.c_str());
    // The login record is needed only by dbopen, and it is freed before dbopen's result is
    // checked.
    dbloginfree(login);
    if (!db) throw std::runtime_error("cannot log in to the simulator");
  }
  // Closes the connection before stopping the simulator, then deletes the database file.
  ~Fixture() {
    dbclose(db);
    sim.Stop();
    fs::remove(database);
  }
};

Fixture& Shared() {
  // One fixture for both benchmarks, set up on first use and torn down at process exit.
  static Fixture fixture;
  return fixture;
}

void RunSelect(benchmark::State& state, const char* sql) {
  DBPROCESS* db = Shared().db;
  int64_t rows = 0;
  for (auto _ : state) {
    if (dbcmd(db, sql) != SUCCEED || dbsqlexec(db) != SUCCEED) {
      state.SkipWithError("query failed");
      return;
    }
    int64_t n = 0;
    // Drains every result set. Column 1 of each row is touched so that the fetch is kept.
    while (dbresults(db) == SUCCEED) {
      while (dbnextrow(db) == REG_ROW) {
        benchmark::DoNotOptimize(dbdata(db, 1));
        ++n;
      }
    }
    // A count other than kRows ends the run with an error, so a short result is never reported as
    // rows per second.
    if (n != kRows) {
      state.SkipWithError("wrong row count");
      return;
    }
    rows += n;
  }
  // Items are rows, so the report reads as rows per second.
  state.SetItemsProcessed(rows);
}

// The migration's "all tickets" statement: one integer column.
void BM_SelectTicketKeys(benchmark::State& state) {
  RunSelect(state,
            "SELECT kTicket FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
            "\"Ticketsystem\".\"tTicket\".\"kTicket\";");
}

// Whole ticket rows with NULLs, a DATETIME and text converted to CP1252 by the client.
void BM_SelectTicketRows(benchmark::State& state) {
  RunSelect(state, "SELECT * FROM \"Ticketsystem\".\"tTicket\";");
}

}  // namespace

BENCHMARK(BM_SelectTicketKeys)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectTicketRows)->Unit(benchmark::kMillisecond)->UseRealTime();
