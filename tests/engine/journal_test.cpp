// The run journal on its own: what it keeps, what it refuses, and that a refused file is left
// exactly as it was.
#include "engine/vel_journal.h"
#include "engine/vel_journalchoice.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "../localisation/temp_folder.h"

namespace {

TVelJournalIdentity SampleIdentity() {
  TVelJournalIdentity identity;
  identity.SourceHost = "db.example";
  identity.SourcePort = 50033;
  identity.SourceDatabase = "zarkbase";
  identity.SourceVersion = "1.10.3";
  identity.TargetHost = "mn.example";
  identity.TargetPort = 9000;
  identity.TargetName = "mn01";
  identity.TargetFingerprint = "AB:CD";
  identity.Options = "labels=topics";
  return identity;
}

// Bytes and modification time, to prove that a file was not touched.
struct FileState {
  std::string Bytes;
  timespec Modified{};
  bool operator==(const FileState& other) const {
    return Bytes == other.Bytes && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
  }
};

FileState StateOf(const std::string& file) {
  FileState state;
  struct stat info {};
  ::stat(file.c_str(), &info);
  state.Modified = info.st_mtim;
  std::ifstream in(file, std::ios::binary);
  state.Bytes.assign(std::istreambuf_iterator<char>(in), {});
  return state;
}

void SqliteExec(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(Journal, KeepsIdentityStepsAndRecordsAcrossOpens) {
  TempFolder folder;
  const std::string file = folder.File("state/run.journal");
  {
    auto journal = TVelJournal::Create(file, SampleIdentity());
    journal->BeginRun(false);
    journal->SetPhaseTotal("ticket", 3);
    journal->EndStep("ticket", 7, "number", 0, "T-0000000001-11");
    journal->BeginStep("ticket", 7, "m1");
    journal->EndStep("ticket", 7, "m1", 4711);
    journal->BeginStep("ticket", 7, "m1/0:5");  // sent, no answer: in doubt
    // Sent again after a run lost the answer: it stays in doubt when done.
    journal->BeginStep("ticket", 10, "c3", true);
    journal->EndStep("ticket", 10, "c3", 99, {}, true);
    journal->EndRecord("ticket", 10, "Converting ticket id \"10\".....", true);
    journal->EndRecord("ticket", 8, "Converting ticket id \"8\".....", false, "refused");
    journal->BeginStep("ticket", 9, "m2");
    journal->DropStep("ticket", 9, "m2");  // refused by the server: not in doubt
    journal->EndRecord("ticket", 9, "Converting ticket id \"9\".....", true);
  }
  // Readable by its owner only.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto journal = TVelJournal::Open(file);
  const TVelJournalIdentity identity = journal->Identity();
  EXPECT_EQ(identity.SourceHost, "db.example");
  EXPECT_EQ(identity.SourcePort, 50033);
  EXPECT_EQ(identity.TargetName, "mn01");
  EXPECT_EQ(identity.TargetFingerprint, "AB:CD");
  EXPECT_EQ(identity.Options, "labels=topics");

  const TVelJournalRecord ticket = journal->Record("ticket", 7);
  EXPECT_EQ(ticket.State, TVelRecordState::None);
  EXPECT_EQ(ticket.Step("number").Value, "T-0000000001-11");
  EXPECT_EQ(ticket.Step("m1").State, TVelStepState::Done);
  EXPECT_EQ(ticket.Step("m1").Result, 4711);
  EXPECT_EQ(ticket.Step("m1/0:5").State, TVelStepState::Pending);
  EXPECT_EQ(ticket.Step("n1").State, TVelStepState::None);
  EXPECT_EQ(journal->Record("ticket", 8).State, TVelRecordState::Failed);
  EXPECT_EQ(journal->Record("ticket", 8).Error, "refused");
  EXPECT_EQ(journal->Record("ticket", 9).State, TVelRecordState::Done);
  EXPECT_TRUE(journal->Record("ticket", 9).Steps.empty());
  EXPECT_FALSE(ticket.InDoubt());  // pending only: whether it is resent is the run's to decide
  EXPECT_TRUE(journal->Record("ticket", 10).InDoubt());
  EXPECT_EQ(journal->Record("ticket", 10).Step("c3").Result, 99);

  const TVelJournalSummary summary = journal->Summary();
  ASSERT_EQ(summary.Phases.size(), 1u);
  EXPECT_EQ(summary.Phases[0].Name, "ticket");
  EXPECT_EQ(summary.Phases[0].Total, 3);
  EXPECT_EQ(summary.Phases[0].Done, 2);
  EXPECT_EQ(summary.Phases[0].Failed, 1);
  EXPECT_EQ(summary.Phases[0].InDoubt, 2);
  // The run of the first journal object ended without a word: that process is this one, still
  // alive, so it reads as running; a run of this object ends properly.
  ASSERT_EQ(summary.Runs.size(), 1u);
  journal->BeginRun(false);
  journal->EndRun("completed");
  const TVelJournalSummary after = journal->Summary();
  ASSERT_EQ(after.Runs.size(), 2u);
  EXPECT_EQ(after.Runs[0].Outcome, "interrupted");
  EXPECT_EQ(after.Runs[1].Outcome, "completed");
  EXPECT_FALSE(after.Runs[1].Ended.empty());
  EXPECT_TRUE(after.Finished());

  // Failures of earlier runs only: record 8 failed in the first run.
  ASSERT_EQ(journal->Failures("ticket", true).size(), 1u);
  EXPECT_EQ(journal->Failures("ticket", true)[0].Key, 8);
  journal->EndRecord("ticket", 8, "Converting ticket id \"8\".....", false, "again");
  EXPECT_TRUE(journal->Failures("ticket", true).empty());
  EXPECT_EQ(journal->Failures("ticket", false).size(), 1u);
}

// What another process (a resumed run after a kill) finds of a step: its state (1 pending,
// 2 done), 0 when it is not there.
int64_t StepOnDisk(const std::string& file, int64_t key, const std::string& step) {
  sqlite3* db = nullptr;
  int64_t state = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT coalesce(max(state), 0) FROM steps WHERE key=? AND step=?",
                           -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_int64(statement, 1, key);
      sqlite3_bind_text(statement, 2, step.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) state = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return state;
}

// Runs work in a child process; the work ends by killing its process, as an operator's kill -9
// ends a run.
void InAKilledChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      work();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// Every mark is safe when its call returns, though the journal commits marks in batches: a run
// killed right after its calls leaves a journal that knows all of them. Several workers at once.
TEST(Journal, MarksOutliveAKilledRun) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  constexpr int kWorkers = 4;
  constexpr int kSteps = 40;
  InAKilledChild([&] {
    auto journal = TVelJournal::Create(file, SampleIdentity());
    journal->BeginRun(false);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        const int64_t key = 100 + w;
        journal->EndStep("ticket", key, "number", 0, "T-000000000" + std::to_string(w) + "-11");
        for (int i = 0; i < kSteps; ++i) {
          const std::string step = "m" + std::to_string(i);
          journal->BeginStep("ticket", key, step, i == 3);
          // The last write of each worker gets no answer; the one before it is refused.
          if (i == kSteps - 1) break;
          if (i == kSteps - 2) {
            journal->DropStep("ticket", key, step);
          } else {
            journal->EndStep("ticket", key, step, 1000 * key + i, {}, i == 3);
          }
        }
      });
    }
    for (std::thread& worker : workers)
      worker.join();
    ::raise(SIGKILL);  // with the journal still open
  });
  ASSERT_TRUE(std::filesystem::exists(file + "-marks"));

  // Refused for other ends, or only looked at: the marks stay where they are.
  const FileState marks = StateOf(file + "-marks");
  TVelJournalIdentity other = SampleIdentity();
  other.TargetPort = 9001;
  EXPECT_THROW(OpenJournalForRun(file, TVelJournalMode::Continue, other, false),
               EVelJournalMismatch);
  const TVelJournalSummary before = TVelJournal::Inspect(file);
  EXPECT_TRUE(StateOf(file + "-marks") == marks);
  ASSERT_EQ(before.Phases.size(), 1u);
  EXPECT_EQ(before.Phases[0].InDoubt, kWorkers);
  auto journal = TVelJournal::Open(file);
  for (int w = 0; w < kWorkers; ++w) {
    SCOPED_TRACE("worker " + std::to_string(w));
    const TVelJournalRecord record = journal->Record("ticket", 100 + w);
    EXPECT_EQ(record.Step("number").Value, "T-000000000" + std::to_string(w) + "-11");
    for (int i = 0; i < kSteps - 2; ++i) {
      const TVelJournalStep& step = record.Step("m" + std::to_string(i));
      EXPECT_EQ(step.State, TVelStepState::Done) << i;
      EXPECT_EQ(step.Result, 1000 * (100 + w) + i) << i;
      EXPECT_EQ(step.Doubt, i == 3) << i;
    }
    EXPECT_EQ(record.Step("m" + std::to_string(kSteps - 2)).State, TVelStepState::None);
    EXPECT_EQ(record.Step("m" + std::to_string(kSteps - 1)).State, TVelStepState::Pending);
  }
  const TVelJournalSummary after = journal->Summary();
  ASSERT_EQ(after.Phases.size(), 1u);
  EXPECT_EQ(after.Phases[0].InDoubt, kWorkers);
  ASSERT_EQ(after.Runs.size(), 1u);
  EXPECT_EQ(after.Runs[0].Outcome, "interrupted");

  // A journal closed in order has every mark in its database and no marks file.
  journal->EndRecord("ticket", 100, "ticket 100", true);
  journal.reset();
  EXPECT_FALSE(std::filesystem::exists(file + "-marks"));
  EXPECT_EQ(StepOnDisk(file, 101, "m5"), 2);
  EXPECT_EQ(TVelJournal::Inspect(file).Phases[0].Done, 1);
}

// Writes whose answer never came keep their pending mark for the rest of the run; more of them
// than the marks file has slots must not lose one, nor the end of one that comes after all.
TEST(Journal, ManyWritesWithoutAnAnswerLoseNoMark) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  constexpr int kWrites = 5000;
  InAKilledChild([&] {
    auto journal = TVelJournal::Create(file, SampleIdentity());
    journal->BeginRun(false);
    for (int i = 0; i < kWrites; ++i)
      journal->BeginStep("ticket", i / 10, "m" + std::to_string(i));
    journal->EndStep("ticket", 0, "m0", 42);
    ::raise(SIGKILL);
  });
  auto journal = TVelJournal::Open(file);
  int pending = 0;
  for (int key = 0; key < kWrites / 10; ++key)
    for (const auto& [name, step] : journal->Record("ticket", key).Steps)
      pending += step.State == TVelStepState::Pending ? 1 : 0;
  EXPECT_EQ(pending, kWrites - 1);
  EXPECT_EQ(journal->Record("ticket", 0).Step("m0").Result, 42);
}

// The marks of a running journal reach its database within moments, without a further call:
// a reader of the file sees the run's progress.
TEST(Journal, MarksReachTheDatabaseByThemselves) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  auto journal = TVelJournal::Create(file, SampleIdentity());
  journal->BeginRun(false);
  journal->BeginStep("ticket", 7, "m1");
  journal->EndStep("ticket", 7, "m1", 4711);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (StepOnDisk(file, 7, "m1") != 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(StepOnDisk(file, 7, "m1"), 2);
}

// A commit that fails leaves the journal behind the server: the run hears of it at its next use
// of the journal, and every use after that, instead of going on without it; the marks file
// keeps what the database lacks.
TEST(Journal, AFailedCommitStopsEveryLaterUse) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  auto journal = TVelJournal::Create(file, SampleIdentity());
  journal->BeginRun(false);
  journal->BeginStep("ticket", 1, "m1");
  SqliteExec(file, "DROP TABLE steps");
  journal->EndStep("ticket", 1, "m1", 11);
  try {
    journal->Summary();
    ADD_FAILURE() << "a failed journal was read";
  } catch (const EVelJournalError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be written"), std::string::npos) << e.what();
  }
  EXPECT_THROW(journal->BeginStep("ticket", 1, "m2"), EVelJournalError);
  EXPECT_THROW(journal->EndStep("ticket", 1, "m2", 12), EVelJournalError);
  EXPECT_THROW(journal->EndRecord("ticket", 1, "ticket 1", true), EVelJournalError);
  journal.reset();
  EXPECT_TRUE(std::filesystem::exists(file + "-marks"));
}

TEST(Journal, OneRunAtATimeAndNeverOverAnExistingFile) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  auto journal = TVelJournal::Create(file, SampleIdentity());
  try {
    TVelJournal::Open(file);
    FAIL() << "a journal in use was opened twice";
  } catch (const EVelJournalError& e) {
    EXPECT_NE(std::string(e.what()).find("in use by another migration run"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(TVelJournal::Create(file, SampleIdentity()), EVelJournalError);
  // Reading its state needs no hold on it.
  EXPECT_EQ(TVelJournal::Inspect(file).Identity.TargetHost, "mn.example");
  journal.reset();
  EXPECT_NO_THROW(TVelJournal::Open(file));
}

TEST(Journal, RefusesWhatItCannotReadAndLeavesItAsItWas) {
  TempFolder folder;
  const std::string damaged = folder.File("damaged.journal");
  { TVelJournal::Create(damaged, SampleIdentity()); }
  {
    // Destroys the first page's header, as a broken disk or another program might.
    std::fstream io(damaged, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(0);
    io.write("garbage garbage!", 16);
  }
  const std::string foreign = folder.File("foreign.db");
  SqliteExec(foreign, "CREATE TABLE t(x)");
  const std::string newer = folder.File("newer.journal");
  { TVelJournal::Create(newer, SampleIdentity()); }
  SqliteExec(newer, "PRAGMA user_version=99");
  const std::string text = folder.Write("text.journal", "no database at all\n");
  const std::string strangeMarks = folder.File("marks.journal");
  { TVelJournal::Create(strangeMarks, SampleIdentity()); }
  folder.Write("marks.journal-marks", std::string(300, 'x'));
  const FileState marksBefore = StateOf(strangeMarks + "-marks");
  const std::string hugeMarks = folder.File("huge.journal");
  { TVelJournal::Create(hugeMarks, SampleIdentity()); }
  std::string header = "tickora journal marks 1\n";
  header.resize(64, '\0');
  folder.Write("huge.journal-marks", header + std::string(17 * 1024 * 1024, '\0'));
  std::filesystem::create_directory(folder.File("folder.journal"));

  const struct {
    const char* Name;
    std::string File;
    const char* Message;
  } cases[] = {
      {"damaged header", damaged, "cannot be read"},
      {"another program's database", foreign, "not a migration journal"},
      {"newer format", newer, "newer version of this program (format 99)"},
      {"text file", text, "cannot be read"},
      {"a folder", folder.File("folder.journal"), "is not a file"},
      {"a marks file of something else", strangeMarks, "not a file of journal marks"},
      {"a marks file larger than any", hugeMarks, "not a file of journal marks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool isFile = std::filesystem::is_regular_file(c.File);
    const FileState before = isFile ? StateOf(c.File) : FileState{};
    for (const bool inspect : {false, true}) {
      try {
        if (inspect) {
          TVelJournal::Inspect(c.File);
        } else {
          TVelJournal::Open(c.File);
        }
        ADD_FAILURE() << "accepted";
      } catch (const EVelJournalError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.File), std::string::npos) << e.what();
      }
    }
    if (isFile) {
      EXPECT_TRUE(StateOf(c.File) == before);
      EXPECT_FALSE(std::filesystem::exists(c.File + "-wal"));
    }
  }
  EXPECT_TRUE(StateOf(strangeMarks + "-marks") == marksBefore);
}

TEST(Journal, DefaultPlaceAndSettingAside) {
  TempFolder folder;
  const char* saved = std::getenv("XDG_STATE_HOME");
  const std::string savedValue = saved ? saved : "";
  ::setenv("XDG_STATE_HOME", folder.Path().c_str(), 1);
  const std::string file = DefaultJournalFile("db/../x", 50033, "zark base", "mn.example", 9000);
  if (saved) {
    ::setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  EXPECT_EQ(file,
            folder.Path() + "tickora-converter/db_.._x_50033_zark_base--mn.example_9000.journal");

  { TVelJournal::Create(file, SampleIdentity()); }
  const std::string aside = SetJournalAside(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(aside.rfind(file + ".", 0), 0u) << aside;
  EXPECT_EQ(TVelJournal::Inspect(aside).Identity.SourceDatabase, "zarkbase");
  // A second one the same second gets a name of its own.
  { TVelJournal::Create(file, SampleIdentity()); }
  const std::string second = SetJournalAside(file);
  EXPECT_NE(second, aside);
  EXPECT_TRUE(std::filesystem::exists(aside));
}

}  // namespace

namespace {

TEST(JournalChoice, ContinuesOnlyAJournalOfTheSameEnds) {
  TempFolder folder;
  const std::string file = folder.File("run.journal");
  const TVelJournalIdentity identity = SampleIdentity();
  // No journal yet: one is started, and continuing it later finds it.
  {
    auto journal = OpenJournalForRun(file, TVelJournalMode::Continue, identity, false);
    journal->BeginRun(false);
    journal->EndRun("stopped");
  }
  EXPECT_TRUE(FindJournal(file).Unfinished());
  EXPECT_NO_THROW(OpenJournalForRun(file, TVelJournalMode::Continue, identity, false));

  const struct {
    const char* Name;
    void (*Change)(TVelJournalIdentity&);
    const char* What;
    bool Confirmable;
  } cases[] = {
      {"other target port", [](TVelJournalIdentity& i) { i.TargetPort = 9001; }, "target server",
       false},
      {"other installation", [](TVelJournalIdentity& i) { i.TargetName = "mn02"; },
       "target installation", false},
      {"other database", [](TVelJournalIdentity& i) { i.SourceDatabase = "other"; },
       "source database", false},
      {"other label mode", [](TVelJournalIdentity& i) { i.Options = "labels=groups"; }, "options",
       false},
      {"renewed certificate", [](TVelJournalIdentity& i) { i.TargetFingerprint = "EF:01"; },
       "target certificate", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelJournalIdentity now = identity;
    c.Change(now);
    const FileState before = StateOf(file);
    try {
      OpenJournalForRun(file, TVelJournalMode::Continue, now, false);
      ADD_FAILURE() << "continued a journal of other ends";
    } catch (const EVelJournalMismatch& e) {
      ASSERT_EQ(e.Differences().size(), 1u);
      EXPECT_EQ(e.Differences()[0].What, c.What);
      EXPECT_EQ(e.OnlyCertificate(), c.Confirmable);
      EXPECT_NE(std::string(e.what()).find(c.What), std::string::npos) << e.what();
    }
    EXPECT_TRUE(StateOf(file) == before);
    // Confirming helps only where the certificate is all that changed.
    if (c.Confirmable) {
      EXPECT_NO_THROW(OpenJournalForRun(file, TVelJournalMode::Continue, now, true));
      EXPECT_EQ(TVelJournal::Inspect(file).Identity.TargetFingerprint, "EF:01");
    } else {
      EXPECT_THROW(OpenJournalForRun(file, TVelJournalMode::Continue, now, true),
                   EVelJournalMismatch);
    }
  }

  // Starting anew keeps the old journal under another name.
  std::string aside;
  OpenJournalForRun(file, TVelJournalMode::Fresh, identity, false, &aside);
  EXPECT_TRUE(std::filesystem::exists(aside));
  EXPECT_EQ(TVelJournal::Inspect(aside).Runs.size(), 1u);
  EXPECT_TRUE(TVelJournal::Inspect(file).Runs.empty());
}

}  // namespace
