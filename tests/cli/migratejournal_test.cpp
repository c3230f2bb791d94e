// The journal as tickora-migrate shows and chooses it, on real journal files: what --status and
// a run that finds one say, and which journal a run gets for --resume, --fresh and other ends.
#include "cli/vel_migratejournal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "cli/migrate_language.h"
#include "cli/vel_migrateoptions.h"
#include "localisation/temp_folder.h"

namespace {

// A fixed identity for every journal here. The five true options show as "labels=topics users=1
// accounts=1 textblocks=1 signatures=1"; a false first option shows as "labels=groups".
TVelJournalIdentity Identity() {
  TVelJournalIdentity id;
  id.SourceHost = "db.example";
  id.SourcePort = 1433;
  id.SourceDatabase = "zarkbase";
  id.SourceVersion = "1.10.3";
  id.TargetHost = "mn.example";
  id.TargetPort = 9000;
  id.TargetName = "mn01";
  id.TargetFingerprint = "AB:CD";
  id.Options = JournalOptions(true, true, true, true, true);
  return id;
}

// A journal of a run that stopped in the ticket phase: users done, one failed; 2 of 3 tickets
// done, one of them left with a write in doubt.
void WriteStoppedRun(const std::string& file) {
  // Resulting counts: user account total 2, migrated 1, failed 1, remaining 1; ticket total 3,
  // migrated 1, in doubt 1, remaining 2.
  auto journal = TVelJournal::Create(file, Identity());
  journal->BeginRun(false);
  journal->SetPhaseTotal("user account", 2);
  journal->EndRecord("user account", 1, "Jo", true);
  journal->EndRecord("user account", 2, "Al", false, "Quota exceeded");
  journal->SetPhaseTotal("ticket", 3);
  journal->EndRecord("ticket", 1, "ticket id \"1\"", true);
  // BeginStep with no EndRecord for ticket 2 is what leaves that write in doubt.
  journal->BeginStep("ticket", 2, "item1");
  // The end "stopped" is shown as "stopped by the operator".
  journal->EndRun("stopped");
}

// Runs print with both streams backed by memory and returns what went to the first. exit receives
// print's return value, and the second stream is copied into err only when err is given.
std::string Captured(const std::function<int(std::FILE*, std::FILE*)>& print, int& exit,
                     std::string* err = nullptr) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  // open_memstream allocates the buffers itself. They and the sizes are valid only after fclose,
  // so the streams are closed before the strings are built, and the buffers are then released with
  // std::free.
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* errOut = open_memstream(&errText, &errSize);
  exit = print(out, errOut);
  std::fclose(out);
  std::fclose(errOut);
  // Building from pointer and size keeps the exact byte count, embedded nulls included.
  std::string text(outText, outSize);
  if (err) *err = std::string(errText, errSize);
  std::free(outText);
  std::free(errText);
  return text;
}

class MigrateJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Times show in local time; UTC makes them the journal's own.
    const char* tz = std::getenv("TZ");
    // The optional keeps an unset TZ apart from an empty one, so TearDown restores exactly what
    // was there.
    oldTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (oldTz_)
      ::setenv("TZ", oldTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

  // Every test in the fixture runs with English texts, since the expected strings are English.
  ShippedLanguage english_{"en"};
  TempFolder folder_;
  std::optional<std::string> oldTz_;
};

// What a run that finds the journal says: the last run and, per phase in run order, the
// source's records and how far the journal came with them.
TEST_F(MigrateJournal, TheDescriptionSaysWhenAndHowFar) {
  TVelJournalSummary summary;
  summary.Identity = Identity();
  // Runs are in order and the description uses the last one. The second run has no end time, which
  // shows as "never ended".
  summary.Runs = {{1, "2024-05-24 09:15:02", "2024-05-24 09:20:11", "stopped", false},
                  {2, "2024-05-24 10:00:00", "", "interrupted", false}};
  // As the journal gives them: by name.
  summary.Phases = {{"label", 8, 8, 0, 0},
                    {"label parent", 8, 8, 0, 0},
                    {"ticket", 300, 120, 2, 1},
                    {"user account", 12, 11, 1, 0}};
  // Remaining is source minus migrated, so failed and in-doubt records still count as remaining:
  // ticket 300 − 120 = 180, user account 12 − 11 = 1.
  const std::vector<std::string> expected = {
      "Last run: started 2024-05-24 10:00:00, never ended: interrupted (the process ended "
      "without finishing).",
      "Phase         Source  Migrated  Failed  In doubt  Remaining",
      "-----------------------------------------------------------",
      "user account      12        11       1         0          1",
      "label              8         8       0         0          0",
      "label parent       8         8       0         0          0",
      "ticket           300       120       2         1        180"};
  EXPECT_EQ(DescribeJournal(summary, false), expected);

  // With only the first run left, its end time and its reason appear.
  summary.Runs.pop_back();
  EXPECT_EQ(DescribeJournal(summary, false).front(),
            "Last run: started 2024-05-24 09:15:02, ended 2024-05-24 09:20:11: stopped by the "
            "operator.");
  // An empty run list gives a single fixed sentence as the first line.
  summary.Runs.clear();
  EXPECT_EQ(DescribeJournal(summary, false).front(), "No run recorded yet.");
}

TEST_F(MigrateJournal, StatusShowsBothEndsEveryRunAndEveryPhase) {
  const std::string file = folder_.File("run.journal");
  WriteStoppedRun(file);
  // The bytes are kept to prove that showing the status wrote nothing.
  const std::string before = folder_.Read("run.journal");
  int exit = -1;
  const std::string out =
      Captured([&](std::FILE* o, std::FILE* e) { return PrintJournalStatus(file, o, e); }, exit);
  EXPECT_EQ(exit, 0);
  // Each piece is looked up as a substring, so the line order and the rest of the output are not
  // pinned. The table rows are indented by two spaces and carry the WriteStoppedRun counts.
  for (const std::string& text :
       {"Journal: " + file + "\n",
        std::string("  Source: db.example:1433, database \"zarkbase\", schema version 1.10.3\n"),
        std::string("  Target: mn.example:9000, installation \"mn01\", certificate SHA-256 "
                    "AB:CD\n"),
        std::string("  Options: labels=topics users=1 accounts=1 textblocks=1 signatures=1\n"),
        std::string("stopped by the operator\n"),
        std::string("  user account       2         1 "
                    "      1         0          1\n"),
        std::string("  ticket             3         1       0         1          2\n"),
        std::string("State: unfinished; --resume continues the run, --fresh starts anew.\n")})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  // Reading changed nothing.
  EXPECT_EQ(folder_.Read("run.journal"), before);
}

// No journal, or one that cannot be read: status 2, the reason, and the file as it was, with no
// file beside it.
TEST_F(MigrateJournal, StatusWithoutAReadableJournalIsAnError) {
  struct Case {
    const char* Name;
    std::optional<std::string> Bytes;  // none: no file
    const char* Said;
  };
  // sizeof counts the literal's terminating null, so sizeof − 1 keeps every byte before it,
  // embedded nulls included. The (pointer, length) constructor is needed because a plain char*
  // constructor stops at the first null.
  static const char kTorn[] = "SQLite format 3\0\x10\0\x02\x02 and then nothing of a database";
  const Case cases[] = {
      {"none", std::nullopt, "No journal at"},
      {"not a journal", "This is a note, not a database.\n", "cannot be read"},
      {"damaged", std::string(kTorn, sizeof kTorn - 1) + std::string(4096, '\xFF'),
       "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own folder, so the file count below sees only that case.
    TempFolder folder;
    const std::string file = folder.File("run.journal");
    if (c.Bytes) folder.Write("run.journal", *c.Bytes);
    const std::string before = c.Bytes ? folder.Read("run.journal") : "";
    int exit = -1;
    std::string err;
    const std::string out = Captured(
        [&](std::FILE* o, std::FILE* e) { return PrintJournalStatus(file, o, e); }, exit, &err);
    // Exit 2 with nothing on standard output: the reason and the path go only to the error stream.
    EXPECT_EQ(exit, 2);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_NE(err.find(c.Said), std::string::npos) << err;
    EXPECT_NE(err.find(file), std::string::npos) << err;
    // Counting directory entries shows that reading left no extra file beside the journal and,
    // with no journal, created none.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
      ++files;
    EXPECT_EQ(files, c.Bytes ? 1u : 0u);
    if (c.Bytes) {
      EXPECT_EQ(folder.Read("run.journal"), before);
    }
  }
}

// Before any work: a journal needs --resume or --fresh; one that cannot be read is refused
// unless it is to be set aside; without a journal, or with --no-journal or --dry-run, nothing
// stops the run.
TEST_F(MigrateJournal, ARunThatFindsAJournalAsksForAChoice) {
  const std::string stopped = folder_.File("stopped.journal");
  WriteStoppedRun(stopped);
  // Write returns the full path of the file it wrote.
  const std::string damaged = folder_.Write("damaged.journal", "not a journal at all, no");
  const std::string missing = folder_.File("missing.journal");
  struct Case {
    const char* Name;
    std::string File;
    std::function<void(TVelMigrateOptions&)> Flags;
    // Empty when the check lets the run go on; otherwise the stage at which it stops.
    std::optional<TVelMigrateStage> Stops;
    std::vector<std::string> Said;
  };
  const auto none = [](TVelMigrateOptions&) {};
  // --resume, --fresh, --no-journal and --dry-run each let a readable journal through. For a
  // damaged one only --fresh does, and --resume still refuses.
  const std::vector<Case> cases = {
      {"no journal yet", missing, none, std::nullopt, {}},
      {"found, no choice",
       stopped,
       none,
       TVelMigrateStage::JournalFound,
       {"A journal of an unfinished migration of this source and target exists: \"" + stopped +
            "\".",
        "\n  Last run: started ", ": stopped by the operator.",
        "\n  ticket             3         1       0         1          2",
        "\n  --resume continues: ", "\n  --fresh keeps the journal under a name with its date",
        "\n  --no-journal migrates without a journal"}},
      {"found, --resume", stopped, [](auto& o) { o.Resume = true; }, std::nullopt, {}},
      {"found, --fresh", stopped, [](auto& o) { o.Fresh = true; }, std::nullopt, {}},
      {"found, --no-journal", stopped, [](auto& o) { o.NoJournal = true; }, std::nullopt, {}},
      {"found, --dry-run", stopped, [](auto& o) { o.DryRun = true; }, std::nullopt, {}},
      {"damaged",
       damaged,
       none,
       TVelMigrateStage::JournalRefused,
       {"The journal cannot be used: ", "cannot be read",
        "Nothing was sent to the server; the file is unchanged.", "With --fresh it is kept"}},
      {"damaged, --resume",
       damaged,
       [](auto& o) { o.Resume = true; },
       TVelMigrateStage::JournalRefused,
       {"The journal cannot be used: "}},
      {"damaged, --fresh", damaged, [](auto& o) { o.Fresh = true; }, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelMigrateOptions o;
    c.Flags(o);
    // The check only decides: it neither moves, creates nor changes a file. The two expectations
    // after the loop confirm this, even after the --fresh case.
    const auto stop = CheckJournalBeforeRun(o, c.File);
    // A mismatch ends the test, so *c.Stops and stop->Stage below are read only when both are set.
    ASSERT_EQ(stop.has_value(), c.Stops.has_value());
    if (!stop) continue;
    EXPECT_EQ(stop->Stage, *c.Stops);
    for (const std::string& text : c.Said)
      EXPECT_NE(stop->Message.find(text), std::string::npos) << text << "\n" << stop->Message;
  }
  EXPECT_EQ(folder_.Read("damaged.journal"), "not a journal at all, no");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// After the tests: the journal of the run's ends is continued; one of other ends is refused and
// left as it was; a renewed certificate only when the operator accepts it; --fresh keeps the old
// file under a dated name.
TEST_F(MigrateJournal, TheRunGetsTheJournalOfItsEndsOnly) {
  const std::string file = folder_.File("run.journal");
  // One options object is reused and changed between steps, so each OpenMigrateJournal sees the
  // flags set just before it.
  TVelMigrateOptions o;
  {
    // The block ends this journal object's life before the file is read and compared.
    const TVelRunJournal created = OpenMigrateJournal(o, file, Identity());
    ASSERT_FALSE(created.Stop);
    ASSERT_TRUE(created.Journal);
    EXPECT_EQ(created.Note, "Journal: " + file + " (new)");
  }
  const std::string before = folder_.Read("run.journal");

  // The target port and the certificate change together, and the refusal names both differences.
  TVelJournalIdentity otherPort = Identity();
  otherPort.TargetPort = 9001;
  otherPort.TargetFingerprint = "EF:01";
  TVelJournalIdentity otherOptions = Identity();
  otherOptions.Options = JournalOptions(false, true, true, true, true);
  TVelJournalIdentity renewed = Identity();
  renewed.TargetFingerprint = "EF:01";
  struct Refused {
    const char* Name;
    TVelJournalIdentity Now;
    bool Accept;
    std::vector<std::string> Said;
  };
  // The first case sets Accept to true: accepting a new certificate does not cover another target
  // port, so it is still refused.
  const std::vector<Refused> refused = {
      {"another target",
       otherPort,
       true,
       {"The journal \"" + file + "\" belongs to another migration:",
        "\n  MERIDAN server: \"mn.example:9000\" in the journal, \"mn.example:9001\" now",
        "\n  server certificate: \"AB:CD\" in the journal, \"EF:01\" now",
        "\n  Nothing was sent to the server; the file is unchanged.", "--journal FILE"}},
      {"other options",
       otherOptions,
       false,
       {"\n  options: \"labels=topics users=1 accounts=1 textblocks=1 signatures=1\" in the "
        "journal, \"labels=groups"}},
      {"a renewed certificate, not accepted",
       renewed,
       false,
       {"The MERIDAN server presents another certificate than in the run of the journal \"" + file +
            "\": there SHA-256 AB:CD, now SHA-256 EF:01.",
        "--accept-new-certificate", "Nothing was sent to the server"}},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.Name);
    o.AcceptNewCertificate = c.Accept;
    const TVelRunJournal run = OpenMigrateJournal(o, file, c.Now);
    EXPECT_FALSE(run.Journal);
    ASSERT_TRUE(run.Stop);
    EXPECT_EQ(run.Stop->Stage, TVelMigrateStage::JournalRefused);
    for (const std::string& text : c.Said)
      EXPECT_NE(run.Stop->Message.find(text), std::string::npos) << text << "\n"
                                                                 << run.Stop->Message;
    // Every refusal leaves the journal byte for byte as it was.
    EXPECT_EQ(folder_.Read("run.journal"), before);
  }

  o.AcceptNewCertificate = false;
  {
    // The same identity needs no flag: the existing journal is continued.
    const TVelRunJournal same = OpenMigrateJournal(o, file, Identity());
    ASSERT_TRUE(same.Journal) << same.Stop->Message;
    EXPECT_EQ(same.Note, "Journal: " + file + " (continued)");
  }
  o.AcceptNewCertificate = true;
  {
    // With the flag, a changed fingerprint is accepted and the journal takes the new one.
    const TVelRunJournal accepted = OpenMigrateJournal(o, file, renewed);
    ASSERT_TRUE(accepted.Journal) << accepted.Stop->Message;
    EXPECT_EQ(accepted.Journal->Identity().TargetFingerprint, "EF:01");
  }
  o.AcceptNewCertificate = false;
  o.Fresh = true;
  // --fresh takes even another target's journal: the old file is moved aside and a new one is made
  // for otherPort.
  const TVelRunJournal fresh = OpenMigrateJournal(o, file, otherPort);
  ASSERT_TRUE(fresh.Journal);
  ASSERT_FALSE(fresh.SetAside.empty());
  // rfind at position 0 checks that the set-aside name starts with the journal name and a dot.
  EXPECT_EQ(fresh.SetAside.rfind(file + ".", 0), 0u) << fresh.SetAside;
  EXPECT_TRUE(std::filesystem::exists(fresh.SetAside));
  // EF:01 shows that the fingerprint accepted in the step before was stored in the file before it
  // was set aside.
  EXPECT_EQ(TVelJournal::Inspect(fresh.SetAside).Identity.TargetFingerprint, "EF:01");
  EXPECT_EQ(fresh.Note, "The earlier journal is kept as \"" + fresh.SetAside +
                            "\"; the new one is \"" + file + "\".");
  EXPECT_EQ(fresh.Journal->Identity().TargetPort, 9001);
}

// Unless --journal says otherwise, one file per source and target pair in the state folder.
TEST_F(MigrateJournal, TheDefaultFileIsThePairs) {
  TVelMigrateOptions o;
  o.TargetHost = "mn.example";
  const std::string file = MigrateJournalFile(o);
  EXPECT_EQ(file, DefaultJournalFile("127.0.0.1", 50033, "zarkbase", "mn.example", 9000));
  o.TargetPort = 9001;
  // The target port is part of the pair, so another port gives another file.
  EXPECT_NE(MigrateJournalFile(o), file);
  o.JournalFile = "/srv/zrk.journal";
  // An explicit journal file is used exactly as given.
  EXPECT_EQ(MigrateJournalFile(o), "/srv/zrk.journal");
}

}  // namespace
