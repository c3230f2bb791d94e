// Rows per second of a 100 000-row SELECT through zrk-sqlserver-sim with the product's source
// session (FreeTDS db-lib, all rows fetched), on a database written by zrk-sample-db.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "../tests/support/child_process.h"
#include "../tests/support/source_fixture.h"
#include "engine/vel_sourcedb.h"

namespace {

// Tools built beside the benchmarks. BM_SelectTickets reports an error and stops when either one
// is missing.
const std::string kBin = TICKORA_BINARY_DIR;
const std::string kSim = kBin + "/tools/zrk-sqlserver-sim/zrk-sqlserver-sim";
const std::string kSampleDb = kBin + "/tools/zrk-sample-db/zrk-sample-db";
constexpr int kRows = 100000;

struct Server {
  tickora::test::TempFolder dir{"source_select_bench"};
  std::unique_ptr<tickora::test::ChildProcess> sim;
  // Writes the sample database before starting the simulator on it. The simulator's port is asked
  // for as 0 and read back through Port().
  Server() {
    tickora::test::RunSampleDb(kSampleDb,
                               {"--out", dir.File("zrk.db"), "--tickets", std::to_string(kRows)});
    sim = std::make_unique<tickora::test::ChildProcess>(std::vector<std::string>{
        kSim, "--db", dir.File("zrk.db"), "--port", "0", "--user", "sa", "--password", "bench"});
  }
};

void BM_SelectTickets(benchmark::State& state) {
  if (!std::filesystem::exists(kSim) || !std::filesystem::exists(kSampleDb)) {
    state.SkipWithError("build zrk-sqlserver-sim and zrk-sample-db first");
    return;
  }
  // Built on the first call and shared by every repetition. The check above comes first, so the
  // server is never started without its tools.
  static Server server;  // one database for every run
  TVelSourceConnection connection;
  connection.Server = "127.0.0.1";
  connection.Port = server.sim->Port();
  connection.Username = "sa";
  connection.Password = "bench";
  connection.Connect();
  TVelSourceQuery query(connection);
  query.SetSQL(
      "SELECT * FROM \"Ticketsystem\".\"tTicket\" ORDER BY "
      "\"Ticketsystem\".\"tTicket\".\"kTicket\";");
  int64_t rows = 0;
  for (auto _ : state) {
    query.Open();
    int64_t sum = 0;
    // Walks every row and sums the first column, so the fetch of each row is used.
    for (query.First(); !query.Eof(); query.Next())
      sum += query.Fields(0).AsInteger();
    benchmark::DoNotOptimize(sum);
    rows += query.RecordCount();
  }
  // Only the last Open is checked against kRows.
  if (query.RecordCount() != kRows) state.SkipWithError("unexpected row count");
  // kIsRate divides the total rows by the elapsed real time.
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SelectTickets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
