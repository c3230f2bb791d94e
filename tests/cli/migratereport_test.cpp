/*
 * Checks how a migration outcome becomes a JSON report and how that report reaches a file. Sample
 * builds one outcome with a finished phase that has a record error and a second phase that never
 * completed, and each test changes parts of it before reading fields from MigrateReport. The
 * counts each phase derives, the overall result for every stage, how each phase ended, and the
 * dry-run findings and estimate are all traced through that JSON. WriteMigrateReport and
 * TVelMigrateReportFile are checked on disk, the latter keeping an interrupted outcome against
 * later writes.
 */
#include "cli/vel_migratereport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "localisation/temp_folder.h"

namespace {

// Phase 0 reads 5 records, skips 2 and handles 3, of which 2 succeed and 1 fails, so every count
// of it can be traced. Phase 1 gets only a name and Completed false, so it stands for a phase that
// never read its records.
TVelMigrateOutcome Sample() {
  TVelMigrateOutcome o;
  o.Stage = TVelMigrateStage::Ran;
  o.ExitCode = 3;
  o.Duration = std::chrono::milliseconds(2500);
  o.LogFile = "/opt/tickora/LogFile.txt";
  o.Phases.resize(2);
  o.Phases[0].Name = "user account";
  o.Phases[0].Total = 5;
  o.Phases[0].Skipped = 2;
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
  // Stage Ran, not stopped, no error and one failed record give the result "completed with record
  // errors".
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
  EXPECT_EQ(users["total"], 5);
  // migrated 2 is Succeeded 2 minus InDoubt 0, and remaining 1 is Total 5 minus migrated 2 minus
  // skipped 2.
  EXPECT_EQ(users["migrated"], 2);
  EXPECT_EQ(users["skipped"], 2);
  EXPECT_EQ(users["inDoubt"], 0);
  EXPECT_EQ(users["remaining"], 1);
  EXPECT_EQ(users["unfinished"], 0);
  EXPECT_EQ(users["handled"], 3);
  EXPECT_EQ(users["succeeded"], 2);
  EXPECT_EQ(users["failed"], 1);
  EXPECT_EQ(users["ended"], "finished");
  EXPECT_EQ(users["completed"], true);
  EXPECT_EQ(users["durationMs"], 120);
  ASSERT_EQ(users["errors"].size(), 1u);
  // Both texts come out re-encoded from Windows-1252 to UTF-8, each single source byte turning
  // into a multi-byte sequence.
  EXPECT_EQ(users["errors"][0]["record"], "Converting user account \"J\xC3\xB6rg\".....");
  EXPECT_EQ(users["errors"][0]["message"], "Quota \xE2\x82\xAC exceeded");
  EXPECT_TRUE(users["earlierErrors"].empty());
  EXPECT_TRUE(users["inDoubtRecords"].empty());
  // A phase that never read its records has no total and nothing to say remains.
  EXPECT_TRUE(r["phases"][1]["total"].is_null());
  EXPECT_TRUE(r["phases"][1]["remaining"].is_null());
  // Phase 1 is not completed while the outcome is neither stopped nor interrupted, so it reads
  // "failed" although no error is set.
  EXPECT_EQ(r["phases"][1]["ended"], "failed");
  EXPECT_EQ(r["phases"][1]["completed"], false);
  EXPECT_TRUE(r["phases"][1]["errors"].empty());
  // A real run with no journal.
  EXPECT_EQ(r["dryRun"], false);
  // A real run leaves the key out altogether rather than setting it to null.
  EXPECT_FALSE(r.contains("dryRunFindings"));
  EXPECT_TRUE(r["journal"].is_null());
  EXPECT_TRUE(r["journalSetAside"].is_null());
  EXPECT_TRUE(r["leftUndone"].empty());
}

// Every source record is accounted for: migrated now or earlier, or not migrated with its last
// error (this run's or an earlier one's), or not reached; records sent again are named.
TEST(MigrateReport, ReconcilesEveryPhaseWithItsSource) {
  // The same rules traced with bigger numbers: migrated 38 is Succeeded 39 minus InDoubt 1, and
  // remaining 62 is Total 300 minus migrated 38 minus skipped 200.
  TVelMigrateOutcome o = Sample();
  o.Journal = "/var/lib/zrk.journal";
  o.JournalSetAside = "/var/lib/zrk.journal.20240524-091502";
  TVelPhaseStats& tickets = o.Phases[1];
  tickets.Name = "ticket";
  tickets.Total = 300;
  tickets.Skipped = 200;
  tickets.Handled = 40;
  tickets.Succeeded = 39;
  tickets.Failed = 1;
  tickets.Unfinished = 1;
  tickets.InDoubt = 1;
  tickets.InDoubtRecords = {"ticket id \"201\""};
  tickets.Errors = {{"Converting ticket id \"205\".....", "No such file"}};
  tickets.EarlierErrors = {{"Converting ticket id \"290\".....", "Locked by \xC4rger"}};
  // Stopped, with this phase not completed and no error, makes the phase read "stopped".
  o.Stopped = true;
  o.ExitCode = 130;
  const nlohmann::json t = MigrateReport(o)["phases"][1];
  EXPECT_EQ(t["total"], 300);
  EXPECT_EQ(t["skipped"], 200);
  EXPECT_EQ(t["migrated"], 38);
  EXPECT_EQ(t["unfinished"], 1);
  EXPECT_EQ(t["failed"], 1);
  EXPECT_EQ(t["inDoubt"], 1);
  EXPECT_EQ(t["remaining"], 62);
  // The identity the report keeps for every phase: total equals migrated plus skipped plus
  // remaining.
  EXPECT_EQ(t["total"].get<int>(),
            t["migrated"].get<int>() + t["skipped"].get<int>() + t["remaining"].get<int>());
  EXPECT_EQ(t["ended"], "stopped");
  EXPECT_EQ(t["inDoubtRecords"], nlohmann::json::array({"ticket id \"201\""}));
  ASSERT_EQ(t["errors"].size(), 1u);
  EXPECT_EQ(t["errors"][0]["message"], "No such file");
  ASSERT_EQ(t["earlierErrors"].size(), 1u);
  EXPECT_EQ(t["earlierErrors"][0]["record"], "Converting ticket id \"290\".....");
  // Earlier runs' errors are re-encoded to UTF-8 in the same way as this run's.
  EXPECT_EQ(t["earlierErrors"][0]["message"], "Locked by \xC3\x84rger");
  const nlohmann::json r = MigrateReport(o);
  EXPECT_EQ(r["journal"], "/var/lib/zrk.journal");
  EXPECT_EQ(r["journalSetAside"], "/var/lib/zrk.journal.20240524-091502");
}

// A dry run's report: what the real run would send and meet, and the estimate for its workers.
TEST(MigrateReport, ADryRunReportsItsFindings) {
  TVelMigrateOutcome o = Sample();
  o.DryRun = true;
  // Parallel appears in the findings and divides the write calls in the estimate.
  o.Parallel = 4;
  TVelDryRunFindings& f = o.Findings;
  f.WriteCalls = 400;
  f.Items = 100;
  f.Attachments = 20;
  f.AttachmentBytes = 123456;
  f.Calls = {{"RpcItems.New", 100}, {"upload", 20}};
  f.Renamed = {{"ticket id \"7\"", "a/b.txt", "a-b.txt"}};
  f.Skipped = {{"ticket id \"7\"", 26, "larger than the limit"}};
  f.RoundTrip = std::chrono::microseconds(2000);
  f.LocalWork = std::chrono::milliseconds(1500);
  const nlohmann::json r = MigrateReport(o);
  EXPECT_EQ(r["dryRun"], true);
  const nlohmann::json& d = r["dryRunFindings"];
  EXPECT_EQ(d["writeCalls"], 400);
  EXPECT_EQ(d["items"], 100);
  EXPECT_EQ(d["attachments"], 20);
  EXPECT_EQ(d["attachmentBytes"], 123456);
  EXPECT_EQ(d["calls"]["RpcItems.New"], 100);
  EXPECT_EQ(d["calls"]["upload"], 20);
  EXPECT_EQ(d["renamedAttachments"][0]["stored"], "a/b.txt");
  EXPECT_EQ(d["renamedAttachments"][0]["uploaded"], "a-b.txt");
  EXPECT_EQ(d["skippedAttachments"][0]["file"], 26);
  EXPECT_EQ(d["skippedAttachments"][0]["reason"], "larger than the limit");
  // The unit follows each key's suffix: microseconds for the round trip, milliseconds for the
  // local work.
  EXPECT_EQ(d["roundTripUs"], 2000);
  EXPECT_EQ(d["localWorkMs"], 1500);
  EXPECT_EQ(d["parallel"], 4);
  // 400 writes of 2 ms over 4 connections on top of the local work.
  EXPECT_EQ(d["estimateMs"], 1500 + 200);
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
  // Precedence shown by the table: a stop wins over an error, and an error wins over record
  // failures. Any stage other than Ran gives its own result whatever the failed count, as
  // "interrupted" with one failure shows.
  const std::vector<Case> cases = {
      {S::Ran, false, "", 0, "completed"},
      {S::Ran, false, "", 2, "completed with record errors"},
      {S::Ran, false, "", -1, "completed with records in doubt"},
      {S::Ran, false, "No groups", 2, "failed"},
      {S::Ran, true, "", 2, "stopped"},
      {S::Ran, true, "No groups", 0, "stopped"},
      {S::Running, false, "", 0, "running"},
      {S::Usage, false, "Missing: --target-host.", 0, "usage error"},
      {S::TestFailed, false, "Login failed", 0, "connection test failed"},
      {S::Interrupted, true, "", 1, "interrupted"},
      {S::JournalFound, false, "A journal exists", 0, "journal found"},
      {S::JournalRefused, false, "Another target", 0, "journal refused"},
  };
  for (const Case& c : cases) {
    TVelMigrateOutcome o = Sample();
    o.Stage = c.Stage;
    o.Stopped = c.Stopped;
    o.Error = c.Error;
    // -1: none failed, one in doubt.
    o.Phases[0].Failed = std::max(c.Failed, 0);
    // A negative Failed in the table becomes no failures in phase 0 and one record in doubt there.
    o.Phases[0].InDoubt = c.Failed < 0 ? 1 : 0;
    const nlohmann::json r = MigrateReport(o);
    // Streaming the expected result names the failing case.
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
  // Phase 0 stays "finished" in every case. For the last phase, interrupted overrides even a
  // completed phase, and an error outranks a stop, unlike in the overall result.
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
    // "completed" is true only where the phase ended "finished", so a completed phase in an
    // interrupted run reports false.
    EXPECT_EQ(r["phases"][1]["completed"], std::string(c.Last) == "finished");
  }
}

TEST(MigrateReport, AnUnwrittenLogIsNull) {
  TVelMigrateOutcome o = Sample();
  // An empty log path is reported as null, not as an empty string.
  o.LogFile.clear();
  EXPECT_TRUE(MigrateReport(o)["logFile"].is_null());
}

// WriteMigrateReport returns an empty string on success and the system's error text on failure,
// and no ".tmp" file is left behind either way.
TEST(MigrateReport, WrittenAsJsonAndFailingWithTheReason) {
  TempFolder folder;
  const std::string file = folder.File("report.json");
  EXPECT_EQ(WriteMigrateReport(file, Sample()), "");
  // The file holds exactly the JSON that MigrateReport builds for the same outcome.
  EXPECT_EQ(Read(file), MigrateReport(Sample()));
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

  const std::string missing = folder.File("no/such/folder/report.json");
  // Here the temporary file itself cannot be created, so the text is that of the missing folder.
  EXPECT_EQ(WriteMigrateReport(missing, Sample()), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(missing + ".tmp"));
  // A folder where the report should be: the temporary file is written, the rename fails.
  std::filesystem::create_directories(folder.File("taken/x"));
  EXPECT_EQ(WriteMigrateReport(folder.File("taken"), Sample()), "Is a directory");
  EXPECT_FALSE(std::filesystem::exists(folder.File("taken.tmp")));
}

// TVelMigrateReportFile replaces any earlier file on its first write and stops changing once it
// has written an interrupted outcome.
TEST(MigrateReport, TheFileKeepsEveryStateUntilAnInterruptedOne) {
  TempFolder folder;
  const std::string file = folder.File("report.json");
  // An earlier run's report, which a script would otherwise read as this run's.
  folder.Write("report.json", R"({"result": "completed with record errors", "exitCode": 3})");
  TVelMigrateReportFile report(file);
  // A default outcome reads "running" with a null exit code, which at once overwrites the earlier
  // run's result.
  EXPECT_EQ(report.Write(TVelMigrateOutcome{}), "");
  EXPECT_EQ(Read(file)["result"], "running");
  EXPECT_TRUE(Read(file)["exitCode"].is_null());

  TVelMigrateOutcome interrupted = Sample();
  interrupted.Stage = TVelMigrateStage::Interrupted;
  interrupted.ExitCode = 130;
  EXPECT_EQ(report.Write(interrupted), "");
  // The main thread finishing late must not replace what the program ended with.
  EXPECT_EQ(report.Write(Sample()), "");
  // After the interrupted write, later writes still return an empty string, but neither the file
  // nor Last changes.
  EXPECT_EQ(Read(file)["result"], "interrupted");
  EXPECT_EQ(report.Last().Stage, TVelMigrateStage::Interrupted);

  TVelMigrateReportFile nowhere(folder.File("gone/report.json"));
  // Unlike WriteMigrateReport, the text names the path as well as the system's reason.
  const std::string problem = nowhere.Write(Sample());
  EXPECT_NE(problem.find(folder.File("gone/report.json")), std::string::npos) << problem;
  EXPECT_NE(problem.find("No such file or directory"), std::string::npos) << problem;

  // An empty path writes nothing and reports no problem, while Remember still records the outcome
  // that Last returns.
  TVelMigrateReportFile none("");
  EXPECT_EQ(none.Write(Sample()), "");
  none.Remember(interrupted);
  EXPECT_EQ(none.Last().ExitCode, 130);
}

}  // namespace
