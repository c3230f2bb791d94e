#include "cli/vel_migratereport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "localisation/temp_folder.h"

namespace {

TVelMigrateOutcome Sample() {
  TVelMigrateOutcome o;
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
  EXPECT_EQ(users["completed"], true);
  EXPECT_EQ(users["durationMs"], 120);
  ASSERT_EQ(users["errors"].size(), 1u);
  EXPECT_EQ(users["errors"][0]["record"], "Converting user account \"J\xC3\xB6rg\".....");
  EXPECT_EQ(users["errors"][0]["message"], "Quota \xE2\x82\xAC exceeded");
  EXPECT_EQ(r["phases"][1]["completed"], false);
  EXPECT_TRUE(r["phases"][1]["errors"].empty());
}

TEST(MigrateReport, ResultFollowsHowTheRunEnded) {
  struct Case {
    bool Stopped;
    std::string Error;
    int Failed;
    std::string Result;
  };
  const std::vector<Case> cases = {
      {false, "", 0, "completed"},       {false, "", 2, "completed with record errors"},
      {false, "No groups", 2, "failed"}, {true, "", 2, "stopped"},
      {true, "No groups", 0, "stopped"},
  };
  for (const Case& c : cases) {
    TVelMigrateOutcome o = Sample();
    o.Stopped = c.Stopped;
    o.Error = c.Error;
    o.Phases[0].Failed = c.Failed;
    const nlohmann::json r = MigrateReport(o);
    EXPECT_EQ(r["result"], c.Result) << c.Result;
    if (c.Error.empty())
      EXPECT_TRUE(r["error"].is_null());
    else
      EXPECT_EQ(r["error"], c.Error);
  }
}

TEST(MigrateReport, AnUnwrittenLogIsNull) {
  TVelMigrateOutcome o = Sample();
  o.LogFile.clear();
  EXPECT_TRUE(MigrateReport(o)["logFile"].is_null());
}

TEST(MigrateReport, WrittenAsJsonAndFailingClearly) {
  TempFolder folder;
  const std::string file = folder.File("report.json");
  WriteMigrateReport(file, Sample());
  std::ifstream in(file);
  const nlohmann::json back = nlohmann::json::parse(in);
  EXPECT_EQ(back, MigrateReport(Sample()));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  const std::string missing = folder.File("no/such/folder/report.json");
  EXPECT_THROW(WriteMigrateReport(missing, Sample()), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(missing + ".tmp"));
}

}  // namespace
