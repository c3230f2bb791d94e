// The migration engine against the real simulators: a generated help desk served by
// zrk-sqlserver-sim, migrated into meridan-sim; the suites compare the simulator's snapshot with
// the source read independently from the SQLite file.
#pragma once
#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "engine/vel_checkmnlogin.h"
#include "engine/vel_convertthread.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"
#include "text/vel_utils.h"

namespace {

using nlohmann::json;
using tickora::test::ChildProcess;
using tickora::test::RunSampleDb;
using tickora::test::SqliteFile;
using tickora::test::TempFolder;

const char* const kDbUser = "sa";
const char* const kDbPassword = "zrk-secret";
const char* const kMnUser = "admin";
const char* const kMnPassword = "secret";

// Source text as it arrives on the server: through Windows-1252 and back to UTF-8.
[[maybe_unused]] std::string AsSent(const std::string& utf8) {
  return Cp1252ToUtf8(Utf8ToCp1252(utf8));
}

[[maybe_unused]] int64_t Num(const json& record, const char* field) {
  const auto it = record.find(field);
  if (it == record.end() || it->is_null()) return 0;
  if (it->is_string())
    return it->get<std::string>().empty() ? 0 : std::stoll(it->get<std::string>());
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return it->get<int64_t>();
}

[[maybe_unused]] std::string Text(const json& record, const char* field) {
  const auto it = record.find(field);
  return it == record.end() || it->is_null() ? "" : it->get<std::string>();
}

[[maybe_unused]] std::vector<int64_t> Ints(const json& record, const char* field) {
  std::vector<int64_t> values;
  const auto it = record.find(field);
  if (it != record.end() && it->is_array())
    for (const auto& v : *it)
      values.push_back(v.is_string() ? std::stoll(v.get<std::string>()) : v.get<int64_t>());
  return values;
}

// The records of a library in creation order.
[[maybe_unused]] std::vector<json> Records(const json& dump, const char* library) {
  std::vector<json> records;
  if (dump["libraries"].contains(library))
    for (const auto& object : dump["libraries"][library])
      records.push_back(object["record"]);
  return records;
}

// A meridan-sim that lives across several runs (an interrupted run and its continuation).
class SharedSim {
 public:
  explicit SharedSim(std::vector<std::string> args = {}) : folder_("shared_sim") {
    args.insert(args.end(), {"--user", "admin", "--password", "secret", "--dump",
                             folder_.File("dump.json")});
    process_ = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, args);
  }
  TMeridanSimProcess& Process() { return *process_; }
  // What the server holds now.
  nlohmann::json Snapshot() {
    const std::string file = folder_.File("dump.json");
    std::filesystem::remove(file);
    process_->Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return nlohmann::json::parse(ReadFileToString(file));
  }

 private:
  TempFolder folder_;
  std::unique_ptr<TMeridanSimProcess> process_;
};

struct Outcome {
  std::string Error;
  std::vector<std::string> Log;  // messages without stamps
  std::vector<TVelPhaseStats> Stats;
  json Dump;
  // What was left in the work folder after the run.
  std::vector<std::string> WorkFiles;
  bool Stopped = false;
  TVelDryRunFindings Findings;
};

// A suite's generated source database served by zrk-sqlserver-sim, and migrations of it into
// fresh meridan-sim instances.
class ConvertFixture : public ::testing::Test {
 protected:
  // For SetUpTestSuite and TearDownTestSuite of each suite.
  static void StartSource(const std::string& name, int tickets) {
    folder_ = new TempFolder(name);
    RunSampleDb(ZRK_SAMPLE_DB_PATH,
                {"--out", folder_->File("zrk.db"), "--tickets", std::to_string(tickets)});
    source_ = new SqliteFile(folder_->File("zrk.db"));
    sqlSim_ = new ChildProcess({ZRK_SQLSERVER_SIM_PATH, "--db", folder_->File("zrk.db"), "--port",
                                "0", "--user", kDbUser, "--password", kDbPassword});
  }
  static void StopSource() {
    delete sqlSim_;
    delete source_;
    delete folder_;
    sqlSim_ = nullptr;
    source_ = nullptr;
    folder_ = nullptr;
  }

  // One migration into a fresh meridan-sim; setOptions adjusts the thread before the start.
  // shared: a simulator of the test's that outlives the run (simArgs are then not used).
  Outcome Migrate(const std::function<void(TVelConvertThread&)>& setOptions,
                  std::vector<std::string> simArgs = {},
                  const std::function<void(TVelConvertThread&)>& whileRunning = nullptr,
                  SharedSim* shared = nullptr) {
    TempFolder work("convert_run");
    const std::string dumpFile = work.File("dump.json");
    simArgs.insert(simArgs.end(),
                   {"--user", kMnUser, "--password", kMnPassword, "--dump", dumpFile});
    std::unique_ptr<TMeridanSimProcess> own;
    if (!shared) own = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, simArgs);
    TMeridanSimProcess& sim = shared ? shared->Process() : *own;

    TVelRpcClientManager manager;
    TVelCheckMNLoginThread check(&manager);
    check.Host = "127.0.0.1";
    check.Port = sim.Port();
    check.Username = kMnUser;
    check.Password = kMnPassword;
    // Work files go to a folder of their own, which must be empty again after every run.
    const std::filesystem::path temp = work.Path() / "temp";
    std::filesystem::create_directories(temp);
    check.TempPath = temp.string() + "/";
    check.Execute();
    EXPECT_FALSE(check.HasError()) << check.ErrorMessage;

    auto thread = std::make_unique<TVelConvertThread>(
        TVelConvertContext{check.TempPath, work.Path().string() + "/", work.File("LogFile.txt")},
        &manager);
    thread->Host = "127.0.0.1";
    thread->Port = static_cast<uint16_t>(sqlPort_ ? sqlPort_ : sqlSim_->Port());
    thread->Database = "zarkbase";
    thread->Username = kDbUser;
    thread->Password = kDbPassword;
    setOptions(*thread);
    Outcome outcome;
    thread->OnTerminate = [&](TVelConvertThread& sender) {
      outcome.Error = sender.TakeError();
      outcome.Stats = sender.GetPhaseStats();
      outcome.Stopped = sender.Terminated();
      outcome.Findings = sender.DryRunFindings();
    };
    // The end handler waits until the test is done with the running thread.
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    thread->Synchronize = [release](const std::function<void()>& work) {
      release.wait();
      work();
    };
    TVelConvertThread* running = thread.get();
    auto written = thread->LogWritten();
    runningSim_ = &sim;
    std::thread worker = TVelConvertThread::Start(std::move(thread));
    if (whileRunning) whileRunning(*running);
    released.set_value();
    EXPECT_EQ(written.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const std::string logFile = written.get();
    worker.join();
    EXPECT_EQ(logFile, work.File("LogFile.txt"));
    const std::string text = ReadFileToString(logFile);
    static const std::regex line(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\] ([^\r\n]*)\r\n)");
    size_t consumed = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(static_cast<size_t>(it->position()), consumed);
      consumed += static_cast<size_t>(it->length());
      outcome.Log.push_back((*it)[1]);
    }
    EXPECT_EQ(consumed, text.size());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp))
      outcome.WorkFiles.push_back(entry.path().filename().string());
    EXPECT_TRUE(outcome.WorkFiles.empty())
        << outcome.WorkFiles.size() << " work files left, the first: " << outcome.WorkFiles[0];
    runningSim_ = nullptr;
    if (shared) {
      outcome.Dump = shared->Snapshot();
    } else {
      sim.Stop();
      outcome.Dump = json::parse(ReadFileToString(dumpFile));
    }
    EXPECT_EQ(manager.ActiveCount(), 0);
    return outcome;
  }

  static std::string Banner(const std::string& what) {
    return "-------------------- " + what + " --------------------";
  }

  // The banners of the log in order, and the record lines between each pair.
  static std::vector<std::pair<std::string, std::vector<std::string>>> Phases(
      const std::vector<std::string>& log) {
    std::vector<std::pair<std::string, std::vector<std::string>>> phases;
    for (size_t i = 0; i < log.size(); ++i) {
      static const std::regex begin("-------------------- Begin (.+) migration process -+");
      std::smatch m;
      if (std::regex_match(log[i], m, begin)) {
        phases.push_back({m[1], {}});
        for (++i; i < log.size() && log[i].rfind("-------------------- ", 0) != 0 &&
                  log[i].rfind("Exception: ", 0) != 0;
             ++i)
          phases.back().second.push_back(log[i]);
        // A phase that failed before its body has no end banner; the others end with theirs
        // and an empty line.
        if (i < log.size() &&
            log[i] == Banner("End " + phases.back().first + " migration process")) {
          ++i;
          if (i >= log.size()) {
            ADD_FAILURE() << "no empty line after the end banner";
            break;
          }
          EXPECT_EQ(log[i], "");
        } else {
          --i;
        }
      }
    }
    return phases;
  }

  // A source server of the test's own instead of the shared one.
  int sqlPort_ = 0;
  // The simulator of the migration while it runs, for whileRunning.
  TMeridanSimProcess* runningSim_ = nullptr;
  static inline TempFolder* folder_ = nullptr;
  static inline SqliteFile* source_ = nullptr;
  static inline ChildProcess* sqlSim_ = nullptr;
};

}  // namespace

#endif
