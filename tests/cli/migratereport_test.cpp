#include "cli/vel_migratereport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "localisation/temp_folder.h"

namespace {

TVelMigrateOutcome Sample() {
  TVelMigrateOutcome o;
  o.Stage = TVelMigrateStage::Ran;
  o.ExitCode = 3;
  o.Duration = std::chrono::milliseconds(2500);
  o.LogFile = "/opt/tickora/LogFile.txt";
  o.Phases.resize(2);
  o.Phases[0].Name = "user account";
  o.Phases[0].Handled = 3;
  o.Phases[0].Succeeded = 2;
  o.Phases[0].Failed = 1;
  o.Phases[0].Completed = true;
  o.Phases[0].Duration = std::chrono::milliseconds(120);
  // Windows-1252 as the engine has it: "Jörg", a euro sign.
  o.Phases[0].Errors.push_back({"Converting user account \"J\xF6rg\".....", "Quota \x80 exceeded"});
  o.Phases[1].Name = "label";
  o.Phases[1].Completed = false;
  return o;
}

nlohmann::json Read(const std::string& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in);
}

TEST(MigrateReport, FieldsPerPhaseInUtf8) {
  const nlohmann::json r = MigrateReport(Sample());
  EXPECT_EQ(r["result"], "completed with record errors");
  EXPECT_EQ(r["exitCode"], 3);
  EXPECT_TRUE(r["error"].is_null());
  EXPECT_EQ(r["stopped"], false);
  EXPECT_EQ(r["durationMs"], 2500);
  EXPECT_EQ(r["logFile"], "/opt/tickora/LogFile.txt");
  ASSERT_EQ(r["phases"].size(), 2u);
  const auto& users = r["phases"][0];
  EXPECT_EQ(users["name"], "user account");
  EXPECT_EQ(users["handled"], 3);
  EXPECT_EQ(users["succeeded"], 2);
  EXPECT_EQ(users["failed"], 1);
  EXPECT_EQ(users["ended"], "finished");
  EXPECT_EQ(users["completed"], true);
  EXPECT_EQ(users["durationMs"], 120);
  ASSERT_EQ(users["errors"].size(), 1u);
  EXPECT_EQ(users["errors"][0]["record"], "Converting user account \"J\xC3\xB6rg\".....");
  EXPECT_EQ(users["errors"][0]["message"], "Quota \xE2\x82\xAC exceeded");
  EXPECT_EQ(r["phases"][1]["ended"], "failed");
  EXPECT_EQ(r["phases"][1]["completed"], false);
  EXPECT_TRUE(r["phases"][1]["errors"].empty());
}

TEST(MigrateReport, ResultFollowsHowTheProcessEnded) {
  struct Case {
    TVelMigrateStage Stage;
    bool Stopped;
    std::string Error;
    int Failed;
    std::string Result;
  };
  using S = TVelMigrateStage;
  const std::vector<Case> cases = {
      {S::Ran, false, "", 0, "completed"},
      {S::Ran, false, "", 2, "completed with record errors"},
      {S::Ran, false, "No groups", 2, "failed"},
      {S::Ran, true, "", 2, "stopped"},
      {S::Ran, true, "No groups", 0, "stopped"},
      {S::Running, false, "", 0, "running"},
      {S::Usage, false, "Missing: --target-host.", 0, "usage error"},
      {S::TestFailed, false, "Login failed", 0, "connection test failed"},
      {S::Interrupted, true, "", 1, "interrupted"},
  };
  for (const Case& c : cases) {
    TVelMigrateOutcome o = Sample();
    o.Stage = c.Stage;
    o.Stopped = c.Stopped;
    o.Error = c.Error;
    o.Phases[0].Failed = c.Failed;
    const nlohmann::json r = MigrateReport(o);
    EXPECT_EQ(r["result"], c.Result) << c.Result;
    if (c.Error.empty())
      EXPECT_TRUE(r["error"].is_null());
    else
      EXPECT_EQ(r["error"], c.Error);
    // Only a report written while the process runs has no exit status yet.
    EXPECT_EQ(r["exitCode"].is_null(), c.Stage == S::Running) << c.Result;
  }
}

// "completed" says the phase ran through, as the engine marks it: a stopped phase is not
// completed and reads "stopped", not "failed"; a phase a second Ctrl+C cut short "interrupted".
TEST(MigrateReport, APhaseCutShortIsNotCompleted) {
  struct Case {
    TVelMigrateStage Stage;
    bool Stopped;
    const char* Error;
    bool LastCompleted;
    const char* Last;
  };
  using S = TVelMigrateStage;
  const std::vector<Case> cases = {
      {S::Ran, false, "", true, "finished"},
      // The stop took effect after the phase's last record.
      {S::Ran, true, "", true, "finished"},
      {S::Ran, true, "", false, "stopped"},
      {S::Ran, false, "No groups", false, "failed"},
      {S::Ran, true, "No groups", false, "failed"},
      {S::Interrupted, true, "", false, "interrupted"},
      {S::Interrupted, true, "", true, "interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Last);
    TVelMigrateOutcome o = Sample();
    o.Stage = c.Stage;
    o.Stopped = c.Stopped;
    o.Error = c.Error;
    o.Phases[1].Completed = c.LastCompleted;
    const nlohmann::json r = MigrateReport(o);
    EXPECT_EQ(r["phases"][0]["ended"], "finished");
    EXPECT_EQ(r["phases"][1]["ended"], c.Last);
    EXPECT_EQ(r["phases"][1]["completed"], std::string(c.Last) == "finished");
  }
}

TEST(MigrateReport, AnUnwrittenLogIsNull) {
  TVelMigrateOutcome o = Sample();
  o.LogFile.clear();
  EXPECT_TRUE(MigrateReport(o)["logFile"].is_null());
}

TEST(MigrateReport, WrittenAsJsonAndFailingWithTheReason) {
  TempFolder folder;
  const std::string file = folder.File("report.json");
  EXPECT_EQ(WriteMigrateReport(file, Sample()), "");
  EXPECT_EQ(Read(file), MigrateReport(Sample()));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  const std::string missing = folder.File("no/such/folder/report.json");
  EXPECT_EQ(WriteMigrateReport(missing, Sample()), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(missing + ".tmp"));
  // A folder where the report should be: the temporary file is written, the rename fails.
  std::filesystem::create_directories(folder.File("taken/x"));
  EXPECT_EQ(WriteMigrateReport(folder.File("taken"), Sample()), "Is a directory");
  EXPECT_FALSE(std::filesystem::exists(folder.File("taken.tmp")));
}

TEST(MigrateReport, TheFileKeepsEveryStateUntilAnInterruptedOne) {
  TempFolder folder;
  const std::string file = folder.File("report.json");
  // An earlier run's report, which a script would otherwise read as this run's.
  folder.Write("report.json", R"({"result": "completed with record errors", "exitCode": 3})");
  TVelMigrateReportFile report(file);
  EXPECT_EQ(report.Write(TVelMigrateOutcome{}), "");
  EXPECT_EQ(Read(file)["result"], "running");
  EXPECT_TRUE(Read(file)["exitCode"].is_null());

  TVelMigrateOutcome interrupted = Sample();
  interrupted.Stage = TVelMigrateStage::Interrupted;
  interrupted.ExitCode = 130;
  EXPECT_EQ(report.Write(interrupted), "");
  // The main thread finishing late must not replace what the program ended with.
  EXPECT_EQ(report.Write(Sample()), "");
  EXPECT_EQ(Read(file)["result"], "interrupted");
  EXPECT_EQ(report.Last().Stage, TVelMigrateStage::Interrupted);

  TVelMigrateReportFile nowhere(folder.File("gone/report.json"));
  const std::string problem = nowhere.Write(Sample());
  EXPECT_NE(problem.find(folder.File("gone/report.json")), std::string::npos) << problem;
  EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;

  TVelMigrateReportFile none("");
  EXPECT_EQ(none.Write(Sample()), "");
  none.Remember(interrupted);
  EXPECT_EQ(none.Last().ExitCode, 130);
}

}  // namespace
