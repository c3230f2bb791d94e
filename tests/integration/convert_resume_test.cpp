// Runs that do not go in one piece: stopped and continued with the journal, rehearsed without
// writing, and the ticket phase spread over several workers. Each is held against an
// uninterrupted single-worker run of the same source: the server must end up holding the same.
#include "convert_fixture.h"

#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include "engine/vel_journal.h"
#include "support/dump_canon.h"

namespace {

using tickora::test::CanonicalDump;
using tickora::test::DumpDifferences;

class ConvertResume : public ConvertFixture, public ::testing::WithParamInterface<bool> {
 protected:
  static void SetUpTestSuite() { StartSource("convert_resume", 60); }
  static void TearDownTestSuite() {
    StopSource();
    delete reference_[0];
    delete reference_[1];
    reference_[0] = reference_[1] = nullptr;
  }

  bool Topics() const { return GetParam(); }

  // The uninterrupted single-worker run of the label mode, made once per suite.
  const Outcome& Reference() {
    Outcome*& reference = reference_[Topics() ? 1 : 0];
    if (!reference) {
      const bool topics = Topics();
      reference = new Outcome(Migrate([topics](TVelConvertThread& t) {
        t.OptionLabelsAsTopics = topics;
      }));
    }
    return *reference;
  }

  static TVelJournalIdentity Identity() {
    TVelJournalIdentity identity;
    identity.SourceHost = "127.0.0.1";
    identity.SourceDatabase = "zarkbase";
    identity.TargetHost = "127.0.0.1";
    return identity;
  }

  static const TVelPhaseStats* Row(const Outcome& run, const std::string& name) {
    for (const TVelPhaseStats& p : run.Stats)
      if (p.Name == name) return &p;
    return nullptr;
  }

  static void ExpectSameContent(const Outcome& expected, const json& actual) {
    const auto differences = DumpDifferences(CanonicalDump(expected.Dump), CanonicalDump(actual));
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, the first: "
                                     << differences[0];
    EXPECT_TRUE(CanonicalDump(actual).Locked.empty())
        << "left locked: " << CanonicalDump(actual).Locked[0];
  }

  static inline Outcome* reference_[2] = {nullptr, nullptr};
};

// Waits until the run has handled count records of the named row.
void WaitForRecords(TVelConvertThread& t, const std::string& row, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    for (const TVelPhaseStats& p : t.GetPhaseStats())
      if (p.Name == row && p.Handled + p.Skipped >= count) return;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the run never reached " << count << " records of " << row;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_P(ConvertResume, StoppedTwiceAndContinuedTheServerHoldsWhatOneRunMakes) {
  const Outcome& reference = Reference();
  TempFolder folder("resume_journal");
  const std::string file = folder.File("run.journal");
  SharedSim sim({"--delay", "2"});
  const bool topics = Topics();
  const auto options = [&](bool create) {
    return [&, create](TVelConvertThread& t) {
      t.OptionLabelsAsTopics = topics;
      t.Journal = create ? TVelJournal::Create(file, Identity()) : TVelJournal::Open(file);
    };
  };
  // Stopped in the label phase's first pass, then in the ticket phase, then to the end.
  const Outcome first = Migrate(options(true), {}, [](TVelConvertThread& t) {
    WaitForRecords(t, "label", 2);
    t.Terminate();
  }, &sim);
  ASSERT_EQ(first.Error, "");
  ASSERT_TRUE(first.Stopped);
  ASSERT_NE(Row(first, "label"), nullptr);
  EXPECT_FALSE(Row(first, "label")->Completed);
  EXPECT_EQ(Row(first, "ticket"), nullptr);

  const Outcome second = Migrate(options(false), {}, [](TVelConvertThread& t) {
    WaitForRecords(t, "ticket", 20);
    t.Terminate();
  }, &sim);
  ASSERT_EQ(second.Error, "");
  ASSERT_TRUE(second.Stopped);
  // What the first run did is not done again.
  EXPECT_EQ(Row(second, "user account")->Handled, 0);
  EXPECT_EQ(Row(second, "user account")->Skipped, Row(reference, "user account")->Handled);
  EXPECT_GE(Row(second, "label")->Skipped, 2);
  EXPECT_FALSE(Row(second, "ticket")->Completed);

  const Outcome third = Migrate(options(false), {}, nullptr, &sim);
  ASSERT_EQ(third.Error, "");
  const TVelPhaseStats& tickets = *Row(third, "ticket");
  EXPECT_TRUE(tickets.Completed);
  // Every ticket the second run finished is left alone; one a stop cut short is finished now.
  const TVelPhaseStats& before = *Row(second, "ticket");
  EXPECT_EQ(tickets.Skipped, before.Succeeded - before.Unfinished);
  EXPECT_EQ(tickets.Skipped + tickets.Handled, tickets.Total);
  for (const TVelPhaseStats& p : third.Stats) {
    SCOPED_TRACE(p.Name);
    EXPECT_EQ(p.InDoubt, 0);
    EXPECT_TRUE(p.InDoubtRecords.empty());
    EXPECT_TRUE(p.Completed);
  }
  // The sample's corrupt file fails its ticket in every run that handles it; the others are
  // all migrated.
  EXPECT_EQ(tickets.Failed, 1);
  EXPECT_EQ(tickets.Remaining(), 1);
  ExpectSameContent(reference, third.Dump);

  const TVelJournalSummary summary = TVelJournal::Inspect(file);
  ASSERT_EQ(summary.Runs.size(), 3u);
  EXPECT_EQ(summary.Runs[0].Outcome, "stopped");
  EXPECT_EQ(summary.Runs[1].Outcome, "stopped");
  EXPECT_EQ(summary.Runs[2].Outcome, "completed with record errors");
  EXPECT_TRUE(summary.Finished());
}

TEST_P(ConvertResume, ADryRunReadsEverythingAndWritesNothing) {
  const Outcome& reference = Reference();
  const bool topics = Topics();
  const Outcome dry = Migrate([topics](TVelConvertThread& t) {
    t.OptionLabelsAsTopics = topics;
    t.DryRun = true;
  });
  ASSERT_EQ(dry.Error, "");
  // The same records, with the same outcome, as the real run.
  ASSERT_EQ(dry.Stats.size(), reference.Stats.size());
  for (size_t i = 0; i < dry.Stats.size(); ++i) {
    SCOPED_TRACE(dry.Stats[i].Name);
    EXPECT_EQ(dry.Stats[i].Name, reference.Stats[i].Name);
    EXPECT_EQ(dry.Stats[i].Total, reference.Stats[i].Total);
    EXPECT_EQ(dry.Stats[i].Succeeded, reference.Stats[i].Succeeded);
    EXPECT_EQ(dry.Stats[i].Failed, reference.Stats[i].Failed);
    ASSERT_EQ(dry.Stats[i].Errors.size(), reference.Stats[i].Errors.size());
    for (size_t e = 0; e < dry.Stats[i].Errors.size(); ++e)
      EXPECT_EQ(dry.Stats[i].Errors[e].Message, reference.Stats[i].Errors[e].Message);
  }
  // The server holds nothing but its own user.
  EXPECT_EQ(dry.Dump["libraries"].size(), 1u);
  EXPECT_EQ(dry.Dump["libraries"]["Users"].size(), 1u);
  EXPECT_TRUE(dry.Dump["attachments"].empty());
  // What it would have sent.
  const TVelDryRunFindings& f = dry.Findings;
  EXPECT_EQ(f.Items, static_cast<int64_t>(reference.Dump["libraries"]["Items"].size()));
  EXPECT_EQ(f.Attachments, static_cast<int64_t>(reference.Dump["attachments"].size()));
  int64_t bytes = 0;
  for (const auto& a : reference.Dump["attachments"])
    bytes += a["size"].get<int64_t>();
  EXPECT_EQ(f.AttachmentBytes, bytes);
  EXPECT_GT(f.RoundTrip.count(), 0);
  EXPECT_GT(f.WriteCalls, f.Items + f.Attachments);
  EXPECT_GE(f.Estimate(1), f.LocalWork);
  // The sample's stored files with names the rules change, and files that are not there.
  EXPECT_FALSE(f.Renamed.empty());
  for (const auto& r : f.Renamed)
    EXPECT_NE(r.Stored, r.Uploaded);
}

TEST_P(ConvertResume, SeveralWorkersGiveTheSameContentAndTheSameLog) {
  const Outcome& reference = Reference();
  const bool topics = Topics();
  const Outcome parallel = Migrate([topics](TVelConvertThread& t) {
    t.OptionLabelsAsTopics = topics;
    t.Parallel = 4;
  });
  ASSERT_EQ(parallel.Error, "");
  ExpectSameContent(reference, parallel.Dump);
  // Line by line as one worker writes it, times aside.
  EXPECT_EQ(parallel.Log, reference.Log);
  ASSERT_EQ(parallel.Stats.size(), reference.Stats.size());
  for (size_t i = 0; i < parallel.Stats.size(); ++i) {
    SCOPED_TRACE(parallel.Stats[i].Name);
    EXPECT_EQ(parallel.Stats[i].Succeeded, reference.Stats[i].Succeeded);
    EXPECT_EQ(parallel.Stats[i].Failed, reference.Stats[i].Failed);
    EXPECT_TRUE(parallel.Stats[i].Completed);
  }
}

INSTANTIATE_TEST_SUITE_P(LabelModes, ConvertResume, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Topics" : "Groups"; });

class ConvertWorkers : public ConvertFixture {
 protected:
  static void SetUpTestSuite() { StartSource("convert_workers", 40); }
  static void TearDownTestSuite() { StopSource(); }
};

TEST_F(ConvertWorkers, AStopEndsEveryWorkerAfterItsTicket) {
  std::atomic<int> handledAtStop{-1};
  const Outcome run = Migrate(
      [](TVelConvertThread& t) {
        t.Parallel = 4;
        t.OptionUsers = t.OptionAccounts = t.OptionSignatures = t.OptionTextBlocks = false;
      },
      {"--delay", "20"},
      [&](TVelConvertThread& t) {
        WaitForRecords(t, "ticket", 6);
        t.Terminate();
        // Tickets count as they end; those that end from here were held by a worker.
        for (const TVelPhaseStats& p : t.GetPhaseStats())
          if (p.Name == "ticket") handledAtStop = p.Handled;
      });
  ASSERT_EQ(run.Error, "");
  const TVelPhaseStats& tickets = run.Stats.back();
  EXPECT_FALSE(tickets.Completed);
  // Each worker finishes the ticket it holds, and takes no other.
  EXPECT_LE(tickets.Handled, handledAtStop + 4);
  EXPECT_LT(tickets.Handled, tickets.Total);
  // The log has the tickets in order, each once.
  std::vector<std::string> lines;
  for (const auto& [name, phaseLines] : Phases(run.Log))
    if (name == "ticket") lines = phaseLines;
  ASSERT_EQ(lines.size(), static_cast<size_t>(tickets.Handled));
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("Converting ticket id \"" + std::to_string(i + 1) + "\".....", 0),
              0u)
        << lines[i];
  EXPECT_TRUE(tickora::test::CanonicalDump(run.Dump).Locked.empty());
}

TEST_F(ConvertWorkers, AServerThatDropsConnectionsFailsOnlyTheTicketsOnThem) {
  // Every connection is closed instead of answered after 25 requests; each worker takes a new
  // client for its next ticket and goes on.
  const Outcome run = Migrate(
      [](TVelConvertThread& t) {
        t.Parallel = 4;
        t.OptionUsers = t.OptionAccounts = t.OptionSignatures = t.OptionTextBlocks = false;
      },
      {"--drop-after", "25"});
  ASSERT_EQ(run.Error, "");
  const TVelPhaseStats& tickets = run.Stats.back();
  EXPECT_TRUE(tickets.Completed);
  EXPECT_EQ(tickets.Handled, tickets.Total);
  // The sample's corrupt file and the dropped ones; most get through.
  EXPECT_GE(tickets.Failed, 2);
  EXPECT_LT(tickets.Failed, tickets.Total / 2);
  for (const TVelRecordError& e : tickets.Errors)
    EXPECT_FALSE(e.Message.empty()) << e.Record;
  if (tickets.Failed < 2)
    for (const std::string& line : run.Log) ADD_FAILURE() << line;
  EXPECT_TRUE(tickora::test::CanonicalDump(run.Dump).Locked.empty());
}

}  // namespace

#endif
