// The run journal's cost per ticket as the ticket phase writes it: a task number, per item its
// create (pending, then done), an upload (pending, then done) and its unlock, then the record's
// end. Compared with the ticket's own time over the network, this is what the journal adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/vel_journal.h"

namespace {

void BM_JournalTicket(benchmark::State& state) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("journal_bench_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  TVelJournalIdentity identity;
  identity.SourceHost = "127.0.0.1";
  identity.TargetHost = "127.0.0.1";
  auto journal = TVelJournal::Create(folder + "/bench.journal", identity);
  journal->BeginRun(false);
  const int items = static_cast<int>(state.range(0));
  int64_t key = 0;
  for (auto _ : state) {
    ++key;
    benchmark::DoNotOptimize(journal->Record("ticket", key));
    journal->EndStep("ticket", key, "number", 0, "T-0123456789-01");
    for (int i = 0; i < items; ++i) {
      const std::string item = "message" + std::to_string(i);
      journal->BeginStep("ticket", key, item);
      journal->EndStep("ticket", key, item, 1000 + i);
      journal->BeginStep("ticket", key, item + ":1");
      journal->EndStep("ticket", key, item + ":1", 1);
      journal->EndStep("ticket", key, item + "/unlock", 0);
    }
    journal->EndRecord("ticket", key, "Converting ticket id \"1\".....", true);
  }
  journal->EndRun("completed");
  journal.reset();
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JournalTicket)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
