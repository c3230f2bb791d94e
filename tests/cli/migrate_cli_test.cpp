// tickora-migrate as the operator runs it: the real program against zrk-sqlserver-sim and
// meridan-sim, its exit status, its output, its report and what the server holds afterwards.
#if defined(TICKORA_MIGRATE_PATH) && defined(MERIDAN_SIM_PATH) && \
    defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "cli/migrate_process.h"
#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"

namespace {

using nlohmann::json;
using tickora::test::ChildProcess;
using tickora::test::MigrateProcess;
using tickora::test::MigrateResult;
using tickora::test::ReadFile;
using tickora::test::RunSampleDb;
using tickora::test::SqliteFile;
using tickora::test::TempFolder;

const char* const kDbUser = "sa";
const char* const kDbPassword = "zrk-secret";
const char* const kMnUser = "admin";
const char* const kMnPassword = "mn-secret";

struct Outcome {
  MigrateResult Result;
  json Report;  // null when none was written
  json Dump;
  std::vector<std::string> Log;  // messages without stamps; empty when no log was written
  std::vector<std::string> LeftInTemp;
};

size_t Count(const json& dump, const char* library) {
  return dump["libraries"].contains(library) ? dump["libraries"][library].size() : 0;
}

const json* Phase(const json& report, const std::string& name) {
  for (const json& p : report["phases"])
    if (p["name"] == name) return &p;
  return nullptr;
}

class MigrateCli : public ::testing::Test {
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
  }

  // One run of the program into a fresh meridan-sim. whileRunning gets the program as it runs.
  Outcome Migrate(std::vector<std::string> simArgs, const std::vector<std::string>& cliArgs,
                  std::map<std::string, std::string> env = {},
                  const std::function<void(MigrateProcess&)>& whileRunning = nullptr) {
    TempFolder work("migrate_cli_run");
    const std::string dumpFile = work.File("dump.json");
    const std::string tempFolder = work.File("tmp");
    std::filesystem::create_directories(tempFolder);
    simArgs.insert(simArgs.end(),
                   {"--user", kMnUser, "--password", kMnPassword, "--dump", dumpFile});
    TMeridanSimProcess sim(MERIDAN_SIM_PATH, simArgs);

    const int sourcePort = sourcePort_ ? sourcePort_ : sqlSim_->Port();
    std::vector<std::string> args = {"--source-port", std::to_string(sourcePort),
                                     "--source-user", kDbUser,
                                     "--target-host", "127.0.0.1",
                                     "--target-port", std::to_string(sim.Port()),
                                     "--target-user", kMnUser,
                                     "--report",      work.File("report.json")};
    const std::string logFile = defaultLog_.value_or(work.File("LogFile.txt"));
    if (!defaultLog_) args.insert(args.end(), {"--log", logFile});
    args.insert(args.end(), cliArgs.begin(), cliArgs.end());
    env.emplace("TICKORA_SOURCE_PASSWORD", kDbPassword);
    env.emplace("TICKORA_TARGET_PASSWORD", kMnPassword);
    env["TMPDIR"] = tempFolder;
    MigrateProcess program(program_, args, env);
    if (whileRunning) whileRunning(program);
    Outcome run;
    run.Result = program.Wait(std::chrono::seconds(180));
    if (std::filesystem::exists(work.File("report.json")))
      run.Report = json::parse(ReadFile(work.File("report.json")));
    const std::string log = ReadFile(logFile);
    static const std::regex line(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\] ([^\r\n]*)\r\n)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
      run.Log.push_back((*it)[1]);
    // The program's folder is MERIDAN/<pid>/ below the temporary folder; nothing of it stays.
    if (std::filesystem::exists(tempFolder + "/MERIDAN"))
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(tempFolder + "/MERIDAN"))
        run.LeftInTemp.push_back(entry.path().string());
    sim.Stop();
    run.Dump = json::parse(ReadFile(dumpFile));
    return run;
  }

  static std::string Banner(const std::string& what) {
    return "-------------------- " + what + " --------------------";
  }

  // A source server of the test's own instead of the shared one.
  int sourcePort_ = 0;
  // Another copy of the program, and where it writes its log when no --log is given.
  std::string program_ = TICKORA_MIGRATE_PATH;
  std::optional<std::string> defaultLog_;
  static inline TempFolder* folder_ = nullptr;
  static inline SqliteFile* source_ = nullptr;
  static inline ChildProcess* sqlSim_ = nullptr;
};

TEST_F(MigrateCli, AGreenRunReportsWhatTheServerHolds) {
  const Outcome run = Migrate({}, {});
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  EXPECT_TRUE(run.LeftInTemp.empty());
  ASSERT_TRUE(run.Report.is_object());
  EXPECT_EQ(run.Report["result"], "completed");
  EXPECT_EQ(run.Report["exitCode"], 0);
  EXPECT_TRUE(run.Report["error"].is_null());

  // Every phase ran in order and its succeeded records are on the server.
  std::vector<std::string> names;
  for (const json& p : run.Report["phases"]) {
    names.push_back(p["name"]);
    EXPECT_EQ(p["failed"], 0) << p;
    EXPECT_EQ(p["handled"], p["succeeded"]) << p;
    EXPECT_TRUE(p["completed"].get<bool>()) << p;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"user account", "pop3 account", "smtp account",
                                             "label", "textblock", "signature", "ticket"}));
  const auto agents =
      static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0"));
  EXPECT_EQ((*Phase(run.Report, "user account"))["succeeded"], agents);
  // The server's own user is there before the run.
  EXPECT_EQ(Count(run.Dump, "Users"), agents + 1);
  EXPECT_EQ((*Phase(run.Report, "pop3 account"))["succeeded"], Count(run.Dump, "Pop3Accounts"));
  EXPECT_EQ((*Phase(run.Report, "smtp account"))["succeeded"], Count(run.Dump, "SmtpAccounts"));
  EXPECT_EQ((*Phase(run.Report, "signature"))["succeeded"], Count(run.Dump, "Signatures"));
  EXPECT_EQ(Count(run.Dump, "Signatures"),
            static_cast<size_t>(
                source_->Number("SELECT COUNT(*) FROM tAusgangskanalEmailBenutzerSignatur")));
  EXPECT_EQ(Count(run.Dump, "Topics"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tLabel")));
  // Every message, note and call of a ticket becomes one item.
  const json* tickets = Phase(run.Report, "ticket");
  ASSERT_NE(tickets, nullptr);
  EXPECT_EQ((*tickets)["succeeded"],
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tTicket")));
  EXPECT_EQ(Count(run.Dump, "Items"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tNachricht") +
                                source_->Number("SELECT COUNT(*) FROM tNotiz") +
                                source_->Number("SELECT COUNT(*) FROM tTelefonat")));

  // The summary and the log.
  for (const char* text : {"Phase", "Handled", "Succeeded", "total", "All records migrated"})
    EXPECT_NE(run.Result.Out.find(text), std::string::npos) << text << "\n" << run.Result.Out;
  EXPECT_NE(run.Result.Out.find("user account: " + std::to_string(agents) + " handled"),
            std::string::npos)
      << run.Result.Out;
  EXPECT_NE(run.Result.Out.find("Log: " + run.Report["logFile"].get<std::string>()),
            std::string::npos);
  ASSERT_FALSE(run.Log.empty());
  EXPECT_EQ(run.Log.front(), Banner("Begin migration process"));
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // No terminal: plain lines only, never the live line's carriage returns.
  EXPECT_EQ(run.Result.Out.find('\r'), std::string::npos);
}

// Without --log the program's place decides: beside it in a program folder, the user's data
// folder when installed as <prefix>/bin/ with <prefix>/share/tickora-converter/.
TEST_F(MigrateCli, TheLogGoesWhereTheProgramsPlaceSays) {
  const struct {
    const char* Folder;
    bool Installed;
  } cases[] = {{"portable", false}, {"usr/bin", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    TempFolder place("migrate_cli_place");
    const std::string folder = place.File(c.Folder);
    std::filesystem::create_directories(folder);
    if (c.Installed) std::filesystem::create_directories(place.File("usr/share/tickora-converter"));
    // A copy, not a link: the program finds its folder through /proc/self/exe.
    program_ = folder + "/tickora-migrate";
    std::filesystem::copy_file(TICKORA_MIGRATE_PATH, program_);
    const std::string expected = c.Installed ? place.File("data") + "/tickora-converter/LogFile.txt"
                                             : folder + "/LogFile.txt";
    defaultLog_ = expected;
    const Outcome run =
        Migrate({}, {"--no-users", "--no-signatures", "--no-textblocks", "--no-accounts"},
                {{"XDG_DATA_HOME", place.File("data")}});
    EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
    EXPECT_NE(run.Result.Out.find("Log: " + expected + "\n"), std::string::npos) << run.Result.Out;
    ASSERT_TRUE(run.Report.is_object());
    EXPECT_EQ(run.Report["logFile"], expected);
    ASSERT_FALSE(run.Log.empty());
    EXPECT_EQ(run.Log.back(), Banner("End migration process"));
    // Nothing is written beside an installed program.
    EXPECT_EQ(std::filesystem::exists(folder + "/LogFile.txt"), !c.Installed);
  }
}

TEST_F(MigrateCli, EveryOptionOffInGroupsMode) {
  const Outcome run = Migrate({}, {"--labels", "groups", "--no-users", "--no-signatures",
                                   "--no-textblocks", "--no-accounts", "--no-encryption"});
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  std::vector<std::string> names;
  for (const json& p : run.Report["phases"])
    names.push_back(p["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"user account", "label", "ticket"}));
  EXPECT_EQ((*Phase(run.Report, "user account"))["handled"], 0);
  EXPECT_EQ(Count(run.Dump, "Users"), 1u);
  EXPECT_EQ(Count(run.Dump, "Topics"), 0u);
  EXPECT_EQ(Count(run.Dump, "Groups"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tLabel")));
  EXPECT_EQ(Count(run.Dump, "Signatures") + Count(run.Dump, "TextBlocks") +
                Count(run.Dump, "Pop3Accounts") + Count(run.Dump, "SmtpAccounts"),
            0u);
}

// Runs that differ only in flags, the simulator's faults and the environment.
struct ExitCase {
  const char* Name;
  std::vector<std::string> SimArgs;
  std::vector<std::string> CliArgs;
  std::map<std::string, std::string> Env;
  int Exit;
  const char* Said;    // in stdout or stderr
  const char* Result;  // the report's result; nullptr: no report, nothing migrated
};

TEST_F(MigrateCli, ExitStatusTellsHowTheRunEnded) {
  const std::vector<ExitCase> cases = {
      {"record errors",
       {"--fail-record", "^Administrator$", "--fail-message", "No\r\nthanks"},
       {},
       {},
       3,
       "with errors: No thanks",
       "completed with record errors"},
      {"run error",
       {"--fail-method", "^RpcGroups\\.New$", "--fail-message", "No groups"},
       {},
       {},
       1,
       "No groups",
       "failed"},
      {"wrong target password",
       {},
       {},
       {{"TICKORA_TARGET_PASSWORD", "wrong"}},
       2,
       "Fehler beim Testen der Serververbindung",
       nullptr},
      {"wrong source password",
       {},
       {},
       {{"TICKORA_SOURCE_PASSWORD", "wrong"}},
       2,
       "Fehler beim Testen der Datenbankverbindung",
       nullptr},
      {"plain connection to a server that wants TLS",
       {"--require-tls"},
       {"--no-encryption"},
       {},
       2,
       "Fehler beim Testen der Serververbindung",
       nullptr},
      {"bad usage", {}, {"--labels", "folders"}, {}, 2, "--labels", nullptr},
      {"missing password without a terminal",
       {},
       {},
       {{"TICKORA_TARGET_PASSWORD", ""}},
       2,
       "set TICKORA_TARGET_PASSWORD",
       nullptr},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome run = Migrate(c.SimArgs, c.CliArgs, c.Env);
    EXPECT_EQ(run.Result.ExitCode, c.Exit) << run.Result.Out << run.Result.Err;
    EXPECT_NE((run.Result.Out + run.Result.Err).find(c.Said), std::string::npos)
        << run.Result.Out << run.Result.Err;
    EXPECT_TRUE(run.LeftInTemp.empty());
    if (c.Result) {
      ASSERT_TRUE(run.Report.is_object());
      EXPECT_EQ(run.Report["result"], c.Result);
      EXPECT_EQ(run.Report["exitCode"], c.Exit);
      ASSERT_FALSE(run.Log.empty());
      EXPECT_EQ(run.Log.back(), Banner("End migration process"));
    } else {
      EXPECT_TRUE(run.Report.is_null());
      EXPECT_TRUE(run.Log.empty());
      EXPECT_EQ(run.Result.Out.find("Migrating"), std::string::npos);
      EXPECT_EQ(Count(run.Dump, "Users"), 1u);
      EXPECT_EQ(Count(run.Dump, "Profiles"), 0u);
    }
  }
}

TEST_F(MigrateCli, TheRecordErrorsAreInTheReport) {
  const Outcome run = Migrate(
      {"--fail-record", "^(Administrator|Ohne Login)$", "--fail-message", "No\r\nthanks"}, {});
  ASSERT_EQ(run.Result.ExitCode, 3) << run.Result.Out << run.Result.Err;
  const json& users = *Phase(run.Report, "user account");
  EXPECT_EQ(users["failed"], 2);
  ASSERT_EQ(users["errors"].size(), 2u);
  for (const json& e : users["errors"]) {
    EXPECT_EQ(e["message"], "No thanks");
    EXPECT_EQ(e["record"].get<std::string>().rfind("Converting user account \"", 0), 0u);
  }
  EXPECT_NE(run.Result.Out.find("2 records failed"), std::string::npos) << run.Result.Out;
}

TEST_F(MigrateCli, AnUnsupportedSourceVersionFailsTheTest) {
  TempFolder old("migrate_cli_old");
  RunSampleDb(ZRK_SAMPLE_DB_PATH,
              {"--out", old.File("old.db"), "--tickets", "1", "--version", "1.7.2"});
  ChildProcess oldSim({ZRK_SQLSERVER_SIM_PATH, "--db", old.File("old.db"), "--port", "0", "--user",
                       kDbUser, "--password", kDbPassword});
  sourcePort_ = oldSim.Port();
  const Outcome run = Migrate({}, {});
  EXPECT_EQ(run.Result.ExitCode, 2);
  EXPECT_NE(run.Result.Err.find("Die Datenbankversion ist nicht kompatibel"), std::string::npos)
      << run.Result.Err;
  EXPECT_NE(run.Result.Err.find("1.7.2"), std::string::npos) << run.Result.Err;
  EXPECT_EQ(Count(run.Dump, "Profiles"), 0u);
}

TEST_F(MigrateCli, CtrlCStopsAtARecordBoundaryAndTheLogIsWritten) {
  const Outcome run = Migrate({"--delay", "100"}, {}, {}, [](MigrateProcess& program) {
    ASSERT_TRUE(program.WaitForOutput("user account: ", std::chrono::seconds(60)));
    program.Signal(SIGINT);
  });
  EXPECT_EQ(run.Result.ExitCode, 130) << run.Result.Out << run.Result.Err;
  EXPECT_NE(run.Result.Out.find("Stop requested"), std::string::npos) << run.Result.Out;
  EXPECT_NE(run.Result.Out.find("Stopped by the operator"), std::string::npos) << run.Result.Out;
  ASSERT_TRUE(run.Report.is_object());
  EXPECT_EQ(run.Report["result"], "stopped");
  EXPECT_EQ(run.Report["stopped"], true);
  EXPECT_LT(run.Report["phases"].size(), 6u);
  ASSERT_FALSE(run.Log.empty());
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // The label phase never began.
  EXPECT_EQ(Count(run.Dump, "Groups"), 0u);
  EXPECT_TRUE(run.LeftInTemp.empty());
}

TEST_F(MigrateCli, ASecondCtrlCEndsAtOnce) {
  const Outcome run = Migrate({"--delay", "300"}, {}, {}, [](MigrateProcess& program) {
    ASSERT_TRUE(program.WaitForOutput("Migrating", std::chrono::seconds(60)));
    program.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    program.Signal(SIGINT);
  });
  EXPECT_EQ(run.Result.ExitCode, 130) << run.Result.Out << run.Result.Err;
  EXPECT_NE(run.Result.Err.find("ended at once"), std::string::npos) << run.Result.Err;
  EXPECT_TRUE(run.Report.is_null());
  EXPECT_TRUE(run.LeftInTemp.empty());
}

}  // namespace

#endif
