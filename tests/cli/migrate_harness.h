// tickora-migrate as the operator runs it, for the tests on the real program: the generated
// source database served by zrk-sqlserver-sim, meridan-sim as the target, and one run of the
// program with its exit status, output, report, log and what the server holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/migrate_process.h"
#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"

namespace migrate_test {

using nlohmann::json;
using tickora::test::ChildProcess;
using tickora::test::MigrateProcess;
using tickora::test::MigrateResult;
using tickora::test::ReadFile;
using tickora::test::RunSampleDb;
using tickora::test::SqliteFile;
using tickora::test::TempFolder;

inline const char* const kDbUser = "sa";
inline const char* const kDbPassword = "zrk-secret";
inline const char* const kMnUser = "admin";
inline const char* const kMnPassword = "mn-secret";

using TEnv = std::map<std::string, std::optional<std::string>>;

struct Outcome {
  MigrateResult Result;
  json Report;  // null when none was written
  json Dump;
  std::vector<std::string> Log;  // messages without stamps; empty when no log was written
  std::vector<std::string> LeftInTemp;
  std::string Work;  // the run's folder (gone by now), for the paths in messages
};

// Where the run's files go, relative to its folder; empty leaves the option out. An earlier
// run's report is put where the report goes, so that a report not written by the run shows.
struct Files {
  std::string Log = "LogFile.txt";
  std::string Report = "report.json";
};

inline const char* const kStaleReport = R"({"result": "an earlier run", "exitCode": 3})";

// The messages of a log file, without their stamps.
inline std::vector<std::string> LogMessages(const std::string& file) {
  const std::string log = ReadFile(file);
  static const std::regex line(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\] ([^\r\n]*)\r\n)");
  std::vector<std::string> messages;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it)
    messages.push_back((*it)[1]);
  return messages;
}

inline size_t Count(const json& dump, const char* library) {
  return dump["libraries"].contains(library) ? dump["libraries"][library].size() : 0;
}

inline const json* Phase(const json& report, const std::string& name) {
  for (const json& p : report["phases"])
    if (p["name"] == name) return &p;
  return nullptr;
}

// A meridan-sim that outlives one run, for runs that continue each other; its dump is taken
// after each run.
class TSharedMeridanSim {
 public:
  explicit TSharedMeridanSim(std::vector<std::string> args = {}) : folder_("migrate_cli_sim") {
    args.insert(args.end(), {"--user", kMnUser, "--password", kMnPassword, "--dump",
                             folder_.File("dump.json")});
    process_ = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, args);
  }
  int Port() const { return process_->Port(); }
  // What the server holds now, and the requests it has had so far.
  json Snapshot() {
    const std::string file = folder_.File("dump.json");
    std::filesystem::remove(file);
    process_->Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // Written whole, then renamed or closed: parse once it reads as JSON.
      if (std::filesystem::exists(file)) {
        const std::string text = ReadFile(file);
        if (json::accept(text)) return json::parse(text);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("meridan-sim wrote no dump");
  }
  void Signal(int sig) const { process_->Signal(sig); }
  void Stop() { process_->Stop(); }

 private:
  TempFolder folder_;
  std::unique_ptr<TMeridanSimProcess> process_;
};

class MigrateCliFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("migrate_cli");
    RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", folder_->File("zrk.db"), "--tickets", "5"});
    source_ = new SqliteFile(folder_->File("zrk.db"));
    sqlSim_ = new ChildProcess({ZRK_SQLSERVER_SIM_PATH, "--db", folder_->File("zrk.db"), "--port",
                                "0", "--user", kDbUser, "--password", kDbPassword});
  }
  static void TearDownTestSuite() {
    delete sqlSim_;
    delete source_;
    delete folder_;
    sqlSim_ = nullptr;
    source_ = nullptr;
    folder_ = nullptr;
  }

  // One run of the program into a fresh meridan-sim, or into sharedSim_ when set (simArgs are
  // then unused). whileRunning gets the program as it runs, and the report file.
  // Without a locale in env the program speaks English; its data folder and state folder (the
  // default journal's place) are the run's own.
  Outcome Migrate(
      std::vector<std::string> simArgs, const std::vector<std::string>& cliArgs, TEnv env = {},
      const std::function<void(MigrateProcess&, const std::string&)>& whileRunning = nullptr,
      const Files& files = {}) {
    TempFolder work("migrate_cli_run");
    const std::string dumpFile = work.File("dump.json");
    const std::string tempFolder = work.File("tmp");
    std::filesystem::create_directories(tempFolder);
    simArgs.insert(simArgs.end(),
                   {"--user", kMnUser, "--password", kMnPassword, "--dump", dumpFile});
    std::unique_ptr<TMeridanSimProcess> sim;
    if (!sharedSim_) sim = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, simArgs);

    const int sourcePort = sourcePort_ ? sourcePort_ : sqlSim_->Port();
    const int targetPort =
        targetPort_ ? targetPort_ : (sharedSim_ ? sharedSim_->Port() : sim->Port());
    std::vector<std::string> args = {"--source-port", std::to_string(sourcePort),
                                     "--source-user", kDbUser,
                                     "--target-host", "127.0.0.1",
                                     "--target-port", std::to_string(targetPort),
                                     "--target-user", kMnUser};
    const std::string reportFile = files.Report.empty() ? "" : work.File(files.Report);
    if (!files.Log.empty()) args.insert(args.end(), {"--log", work.File(files.Log)});
    if (!reportFile.empty()) {
      args.insert(args.end(), {"--report", reportFile});
      if (std::filesystem::is_directory(std::filesystem::path(reportFile).parent_path()))
        std::ofstream(reportFile) << kStaleReport;
    }
    args.insert(args.end(), cliArgs.begin(), cliArgs.end());
    env.emplace("TICKORA_SOURCE_PASSWORD", kDbPassword);
    env.emplace("TICKORA_TARGET_PASSWORD", kMnPassword);
    env.emplace("TMPDIR", tempFolder);
    env.emplace("XDG_DATA_HOME", work.File("data"));
    env.emplace("XDG_STATE_HOME", work.File("state"));
    for (const char* locale : {"LC_ALL", "LC_MESSAGES", "LANG"})
      env.emplace(locale, std::nullopt);
    MigrateProcess program(program_, args, env);
    if (whileRunning) whileRunning(program, reportFile);
    Outcome run;
    run.Work = work.Path().string();
    run.Result = program.Wait(std::chrono::seconds(180));
    if (!reportFile.empty() && std::filesystem::is_regular_file(reportFile))
      run.Report = json::parse(ReadFile(reportFile));
    const std::string logFile = run.Report.is_object() && run.Report["logFile"].is_string()
                                    ? run.Report["logFile"].get<std::string>()
                                    : work.File(files.Log.empty() ? "LogFile.txt" : files.Log);
    run.Log = LogMessages(logFile);
    // The program's folder is MERIDAN/<pid>/ below the temporary folder; nothing of it stays.
    if (std::filesystem::exists(tempFolder + "/MERIDAN"))
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(tempFolder + "/MERIDAN"))
        run.LeftInTemp.push_back(entry.path().string());
    if (sharedSim_) {
      run.Dump = sharedSim_->Snapshot();
    } else {
      sim->Stop();
      run.Dump = json::parse(ReadFile(dumpFile));
    }
    return run;
  }

  // Nothing reached the server beyond what a connection test does.
  static void ExpectNothingMigrated(const Outcome& run) {
    EXPECT_EQ(Count(run.Dump, "Users"), 1u);
    EXPECT_EQ(Count(run.Dump, "Profiles"), 0u);
    EXPECT_EQ(run.Result.Out.find("Migrating"), std::string::npos) << run.Result.Out;
  }

  static std::string Banner(const std::string& what) {
    return "-------------------- " + what + " --------------------";
  }

  // A source server, a target port or a target server of the test's own instead of the usual
  // ones.
  int sourcePort_ = 0;
  int targetPort_ = 0;
  // Another copy of the program.
  std::string program_ = TICKORA_MIGRATE_PATH;
  TSharedMeridanSim* sharedSim_ = nullptr;
  static inline TempFolder* folder_ = nullptr;
  static inline SqliteFile* source_ = nullptr;
  static inline ChildProcess* sqlSim_ = nullptr;
};

}  // namespace migrate_test
