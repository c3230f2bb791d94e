// tickora-migrate's run journal, dry run and workers on the real program: how a run begins when
// a journal is there, journals that are refused before anything is written, a certificate that
// changed between two runs, a rehearsal that writes nothing and counts what the run does, and
// several workers that migrate what one does.
#if defined(TICKORA_MIGRATE_PATH) && defined(MERIDAN_SIM_PATH) && \
    defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <set>

#include "cli/migrate_harness.h"
#include "support/test_certificates.h"

namespace {

using namespace migrate_test;

class MigrateJournalCli : public MigrateCliFixture {};

// The calls of a dump that change the server: everything but reading its information, the
// user's and a record (the connection test, the run's own user, a label to re-parent).
std::map<std::string, int> WriteCalls(const json& dump) {
  static const std::set<std::string> reads = {"RpcInfo.GetServerInfo", "RpcUsers.GetUserInfo",
                                              "RpcUsers.Get", "RpcGroups.Get", "RpcTopics.Get"};
  std::map<std::string, int> writes;
  for (const auto& [name, count] : dump["calls"].items())
    if (!reads.contains(name)) writes[name] = count.get<int>();
  return writes;
}

// What each write method got between two snapshots of one server.
std::map<std::string, int> NewWriteCalls(const json& before, const json& after) {
  std::map<std::string, int> added = WriteCalls(after);
  for (const auto& [name, count] : WriteCalls(before))
    if ((added[name] -= count) == 0) added.erase(name);
  return added;
}

// Per phase the figures that must agree between runs of the same source.
std::vector<std::string> Counts(const json& report) {
  std::vector<std::string> counts;
  for (const json& p : report["phases"])
    counts.push_back(p["name"].get<std::string>() + " " + p["total"].dump() + " " +
                     p["succeeded"].dump() + " " + p["failed"].dump());
  return counts;
}

// A port nobody listens on right now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

const Files kNoReport = {"LogFile.txt", ""};

// The names in a folder.
std::set<std::string> Listing(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The same pair run after run: the first run's journal makes the next one ask for a choice
// before it connects anywhere; --status shows it; --resume finds everything done; --fresh keeps
// the old journal under a dated name and starts anew.
TEST_F(MigrateJournalCli, AJournalDecidesHowTheNextRunBegins) {
  TempFolder keep("migrate_cli_journal");
  const std::string file = keep.File("pair.journal");
  TSharedMeridanSim sim;
  sharedSim_ = &sim;
  const Outcome first = Migrate({}, {"--journal", file});
  ASSERT_EQ(first.Result.ExitCode, 0) << first.Result.Out << first.Result.Err;
  EXPECT_NE(first.Result.Out.find("Journal: " + file + " (new)"), std::string::npos);
  EXPECT_EQ(first.Report["journal"], file);

  const Outcome status = Migrate({}, {"--journal", file, "--status"}, {}, nullptr, kNoReport);
  EXPECT_EQ(status.Result.ExitCode, 0) << status.Result.Err;
  // The row of the user phase: all the source's agents migrated, none failed, in doubt or left.
  const std::string agents =
      std::to_string(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0"));
  const std::regex usersDone("\n  user account +" + agents + " +" + agents + " +0 +0 +0\n");
  EXPECT_TRUE(std::regex_search(status.Result.Out, usersDone)) << status.Result.Out;
  for (const std::string& text :
       {"Journal: " + file + "\n", std::string("  Source: 127.0.0.1:"),
        std::string("schema version 1.10"), std::string("  Target: 127.0.0.1:"),
        std::string("certificate SHA-256 "), std::string("\n  1  "), std::string("  completed\n"),
        std::string("State: finished; --resume only tries the failed records again")})
    EXPECT_NE(status.Result.Out.find(text), std::string::npos) << text << "\n" << status.Result.Out;
  // No password asked, nothing tested, nothing migrated.
  EXPECT_EQ(status.Result.Out.find("Testing"), std::string::npos);
  EXPECT_EQ(status.Dump["requests"], first.Dump["requests"]);

  const Outcome again = Migrate({}, {"--journal", file});
  EXPECT_EQ(again.Result.ExitCode, 2) << again.Result.Out << again.Result.Err;
  for (const std::string& text :
       {"tickora-migrate: A journal of a finished migration of this source and target exists: \"" +
            file + "\".",
        std::string("\n  Last run: started "), std::string(": completed.\n"),
        std::string("\n  --resume continues: what the journal shows migrated is skipped"),
        std::string("\n  --fresh keeps the journal under a name with its date and starts anew"),
        std::string("\n  --no-journal migrates without a journal")})
    EXPECT_NE(again.Result.Err.find(text), std::string::npos) << text << "\n" << again.Result.Err;
  EXPECT_TRUE(std::regex_search(again.Result.Err, usersDone)) << again.Result.Err;
  EXPECT_EQ(again.Report["result"], "journal found");
  EXPECT_EQ(again.Report["exitCode"], 2);
  EXPECT_NE(again.Report["error"].get<std::string>().find("--resume"), std::string::npos);
  // Said before the connection tests: the server saw nothing of it.
  EXPECT_EQ(again.Result.Out.find("Testing"), std::string::npos);
  EXPECT_EQ(again.Dump["requests"], first.Dump["requests"]);

  const Outcome resumed = Migrate({}, {"--journal", file, "--resume"});
  ASSERT_EQ(resumed.Result.ExitCode, 0) << resumed.Result.Out << resumed.Result.Err;
  EXPECT_NE(resumed.Result.Out.find("Journal: " + file + " (continued)"), std::string::npos);
  for (const json& p : resumed.Report["phases"]) {
    EXPECT_EQ(p["skipped"], p["total"]) << p;
    EXPECT_EQ(p["migrated"], 0) << p;
    EXPECT_EQ(p["remaining"], 0) << p;
  }
  EXPECT_TRUE(NewWriteCalls(first.Dump, resumed.Dump).empty())
      << json(NewWriteCalls(first.Dump, resumed.Dump));
  EXPECT_EQ(Count(resumed.Dump, "Items"), Count(first.Dump, "Items"));

  const Outcome fresh = Migrate({}, {"--journal", file, "--fresh"});
  ASSERT_EQ(fresh.Result.ExitCode, 0) << fresh.Result.Out << fresh.Result.Err;
  ASSERT_TRUE(fresh.Report["journalSetAside"].is_string());
  const std::string aside = fresh.Report["journalSetAside"];
  EXPECT_TRUE(std::regex_match(
      aside, std::regex(std::regex_replace(file, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                        R"(\.\d{8}-\d{6})")))
      << aside;
  EXPECT_NE(fresh.Result.Out.find("The earlier journal is kept as \"" + aside +
                                  "\"; the new one is \"" + file + "\"."),
            std::string::npos)
      << fresh.Result.Out;
  // The old journal is whole under its new name, the new one has this run only.
  const Outcome oldStatus = Migrate({}, {"--journal", aside, "--status"}, {}, nullptr, kNoReport);
  EXPECT_EQ(oldStatus.Result.ExitCode, 0) << oldStatus.Result.Err;
  EXPECT_NE(oldStatus.Result.Out.find("  2  "), std::string::npos) << oldStatus.Result.Out;
  const Outcome newStatus = Migrate({}, {"--journal", file, "--status"}, {}, nullptr, kNoReport);
  EXPECT_EQ(newStatus.Result.Out.find("  2  "), std::string::npos) << newStatus.Result.Out;
  // Starting anew creates everything again.
  EXPECT_EQ(Count(fresh.Dump, "Items"), 2 * Count(first.Dump, "Items"));
  sharedSim_ = nullptr;
}

// A journal that cannot serve the run is refused with its reason before anything is written:
// the file stays as it was byte for byte, and the server saw no write (for a damaged journal no
// request at all: it is found out before the connection tests).
TEST_F(MigrateJournalCli, JournalsThatCannotServeTheRunAreRefusedBeforeAnyWrite) {
  TempFolder keep("migrate_cli_refused");
  // A journal of a run against another server.
  const std::string other = keep.File("other.journal");
  {
    const Outcome run = Migrate({}, {"--journal", other});
    ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  }
  // A journal torn in its middle, as a full disk or a bad copy leaves it.
  const std::string damaged = keep.File("damaged.journal");
  std::filesystem::copy_file(other, damaged);
  {
    std::string bytes = ReadFile(damaged);
    ASSERT_GT(bytes.size(), 4096u);
    std::fill(bytes.begin() + 16, bytes.begin() + 100, '\xA5');
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
  }
  const std::string missing = keep.File("missing.journal");
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string File;
    const char* Result;  // nullptr: --status, no report
    std::vector<std::string> Said;
    bool Tested;  // the connection tests ran
  };
  const std::vector<Case> cases = {
      {"another target, --resume",
       {"--journal", other, "--resume"},
       other,
       "journal refused",
       {"The journal \"" + other + "\" belongs to another migration:",
        "\n  MERIDAN server: \"127.0.0.1:", "\" in the journal, \"127.0.0.1:",
        "\n  Nothing was sent to the server; the file is unchanged."},
       true},
      {"another target, --resume --accept-new-certificate",
       {"--journal", other, "--resume", "--accept-new-certificate"},
       other,
       "journal refused",
       {"belongs to another migration", "\n  server certificate: \""},
       true},
      {"damaged",
       {"--journal", damaged},
       damaged,
       "journal refused",
       {"The journal cannot be used: ", damaged, "With --fresh it is kept"},
       false},
      {"damaged, --resume",
       {"--journal", damaged, "--resume"},
       damaged,
       "journal refused",
       {"The journal cannot be used: "},
       false},
      {"damaged, --status",
       {"--journal", damaged, "--status"},
       damaged,
       nullptr,
       {"tickora-migrate: The journal \"" + damaged + "\""},
       false},
      {"none, --status",
       {"--journal", missing, "--status"},
       missing,
       nullptr,
       {"tickora-migrate: No journal at \"" + missing + "\"."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool exists = std::filesystem::exists(c.File);
    const std::string before = exists ? ReadFile(c.File) : "";
    const std::set<std::string> filesBefore = Listing(keep.Path());
    const Outcome run = Migrate({}, c.Args, {}, nullptr, c.Result ? Files{} : kNoReport);
    EXPECT_EQ(run.Result.ExitCode, 2) << run.Result.Out << run.Result.Err;
    for (const std::string& text : c.Said)
      EXPECT_NE(run.Result.Err.find(text), std::string::npos) << text << "\n" << run.Result.Err;
    if (exists) {
      EXPECT_EQ(ReadFile(c.File), before);
    }
    // Nothing made, moved or left beside it (no write-ahead log, no lock file).
    EXPECT_EQ(Listing(keep.Path()), filesBefore);
    EXPECT_TRUE(WriteCalls(run.Dump).empty()) << run.Dump["calls"];
    EXPECT_EQ(Count(run.Dump, "Users"), 1u);
    EXPECT_EQ(run.Result.Out.find("Testing") != std::string::npos, c.Tested) << run.Result.Out;
    if (!c.Tested) {
      EXPECT_EQ(run.Dump["requests"], 0);
    }
    if (c.Result) {
      EXPECT_EQ(run.Report["result"], c.Result);
      EXPECT_EQ(run.Report["exitCode"], 2);
    }
    EXPECT_TRUE(run.Log.empty());
  }
}

// The same server with a renewed certificate: the run stops and says so, unless the operator
// accepts it; then the journal goes on with the new one.
TEST_F(MigrateJournalCli, ARenewedCertificateIsTakenOnlyWhenAccepted) {
  using namespace tickora::test;
  TempFolder keep("migrate_cli_renewed");
  const TKey key = NewKey();
  const TCert oldCert = NewCertificate(key.get(), "localhost");
  const TCert newCert = NewCertificate(key.get(), "localhost renewed");
  WritePem(keep.File("old.pem"), oldCert.get(), key.get());
  WritePem(keep.File("new.pem"), newCert.get(), key.get());
  const std::string oldPrint = Sha256Fingerprint(oldCert.get());
  const std::string newPrint = Sha256Fingerprint(newCert.get());
  const std::string file = keep.File("pair.journal");
  // Both servers on the same port, one after the other: the same target but for its
  // certificate.
  const std::string port = std::to_string(FreePort());
  const std::vector<std::string> renewed = {"--cert", keep.File("new.pem"), "--port", port};

  const Outcome first =
      Migrate({"--cert", keep.File("old.pem"), "--port", port}, {"--journal", file, "--no-users"});
  ASSERT_EQ(first.Result.ExitCode, 0) << first.Result.Out << first.Result.Err;
  const std::string before = ReadFile(file);

  const Outcome refused = Migrate(renewed, {"--journal", file, "--no-users", "--resume"});
  EXPECT_EQ(refused.Result.ExitCode, 2) << refused.Result.Out << refused.Result.Err;
  EXPECT_NE(refused.Result.Err.find("The MERIDAN server presents another certificate than in "
                                    "the run of the journal \"" +
                                    file + "\": there SHA-256 " + oldPrint + ", now SHA-256 " +
                                    newPrint + "."),
            std::string::npos)
      << refused.Result.Err;
  EXPECT_NE(refused.Result.Err.find("continue with --accept-new-certificate"), std::string::npos);
  EXPECT_EQ(refused.Report["result"], "journal refused");
  EXPECT_TRUE(WriteCalls(refused.Dump).empty()) << refused.Dump["calls"];
  EXPECT_EQ(ReadFile(file), before);

  const Outcome accepted =
      Migrate(renewed, {"--journal", file, "--no-users", "--resume", "--accept-new-certificate"});
  EXPECT_EQ(accepted.Result.ExitCode, 0) << accepted.Result.Out << accepted.Result.Err;
  EXPECT_NE(accepted.Result.Out.find("(continued)"), std::string::npos);
  const Outcome status = Migrate({}, {"--journal", file, "--status"}, {}, nullptr, kNoReport);
  EXPECT_NE(status.Result.Out.find("certificate SHA-256 " + newPrint), std::string::npos)
      << status.Result.Out;
}

// A rehearsal: both tests, then every phase as the real run would go through it, and no write
// call on the server. Its counts are the real run's; it says what it would create, what would
// fail, the names the rules change, and how long the real run would take.
TEST_F(MigrateJournalCli, ADryRunWritesNothingAndCountsWhatTheRunDoes) {
  const Outcome real = Migrate({}, {});
  ASSERT_EQ(real.Result.ExitCode, 0) << real.Result.Out << real.Result.Err;
  const Outcome dry = Migrate({}, {"--dry-run"});
  ASSERT_EQ(dry.Result.ExitCode, 0) << dry.Result.Out << dry.Result.Err;
  // The server saw the test and the measured round trips, nothing else.
  EXPECT_TRUE(WriteCalls(dry.Dump).empty()) << dry.Dump["calls"];
  EXPECT_GE(dry.Dump["calls"]["RpcInfo.GetServerInfo"].get<int>(), 2) << dry.Dump["calls"];
  EXPECT_EQ(Count(dry.Dump, "Users"), 1u);
  EXPECT_TRUE(dry.Dump["attachments"].empty());
  // What it counts is what the real run did.
  EXPECT_EQ(Counts(dry.Report), Counts(real.Report));
  ASSERT_TRUE(dry.Report["dryRun"].get<bool>());
  const json& f = dry.Report["dryRunFindings"];
  EXPECT_EQ(f["items"], Count(real.Dump, "Items"));
  EXPECT_EQ(f["attachments"], real.Dump["attachments"].size());
  EXPECT_EQ(f["calls"]["RpcItems.Unlock"], real.Dump["calls"]["RpcItems.Unlock"]);
  EXPECT_EQ(f["parallel"], 4);
  EXPECT_GT(f["roundTripUs"].get<int64_t>(), 0);
  EXPECT_GE(f["estimateMs"].get<int64_t>(), f["localWorkMs"].get<int64_t>());
  // A rehearsal keeps no journal.
  EXPECT_TRUE(dry.Report["journal"].is_null());
  EXPECT_FALSE(std::filesystem::exists(dry.Work + "/state"));
  for (const std::string& text : std::vector<std::string>{
           "Dry run (labels as topics", "Would create", "Would fail", "Dry run finished after",
           "nothing was written to the server.",
           "The run would create " + f["items"].dump() + " items with " + f["attachments"].dump() +
               " attachments (",
           std::string("Estimated duration of the migration with 4 connections: ")})
    EXPECT_NE(dry.Result.Out.find(text), std::string::npos) << text << "\n" << dry.Result.Out;
  for (const json& r : f["renamedAttachments"])
    EXPECT_NE(dry.Result.Out.find("\"" + r["stored"].get<std::string>() + "\" -> \"" +
                                  r["uploaded"].get<std::string>() + "\""),
              std::string::npos)
        << r;
  ASSERT_FALSE(dry.Log.empty());
  EXPECT_EQ(dry.Log.back(), "-------------------- End migration process --------------------");
}

// Several workers migrate what one does; the report counts the same.
TEST_F(MigrateJournalCli, FourWorkersMigrateWhatOneDoes) {
  const Outcome one = Migrate({}, {"--parallel", "1"});
  ASSERT_EQ(one.Result.ExitCode, 0) << one.Result.Out << one.Result.Err;
  const Outcome four = Migrate({}, {"--parallel", "4"});
  ASSERT_EQ(four.Result.ExitCode, 0) << four.Result.Out << four.Result.Err;
  EXPECT_EQ(Counts(four.Report), Counts(one.Report));
  for (const char* library : {"Users", "Topics", "Items", "TextBlocks", "Signatures"})
    EXPECT_EQ(Count(four.Dump, library), Count(one.Dump, library)) << library;
  EXPECT_EQ(four.Dump["attachments"].size(), one.Dump["attachments"].size());
  // The log reads as one worker writes it.
  EXPECT_EQ(four.Log, one.Log);
  EXPECT_NE(four.Result.Out.find("tickets over 4 connections"), std::string::npos);
}

// Stopped with Ctrl+C after the first phases and continued: the second run migrates only what
// the first did not, and the server holds each record once.
TEST_F(MigrateJournalCli, AStoppedRunContinuesWhereItStopped) {
  TempFolder keep("migrate_cli_stopped");
  const std::string file = keep.File("pair.journal");
  TSharedMeridanSim sim({"--delay", "20"});
  sharedSim_ = &sim;
  const Outcome stopped =
      Migrate({}, {"--journal", file}, {}, [](MigrateProcess& program, const std::string&) {
        ASSERT_TRUE(program.WaitForOutput("smtp account: ", std::chrono::seconds(60)));
        program.Signal(SIGINT);
      });
  ASSERT_EQ(stopped.Result.ExitCode, 130) << stopped.Result.Out << stopped.Result.Err;
  EXPECT_NE(stopped.Result.Out.find("tickora-migrate --resume with the same settings continues"),
            std::string::npos)
      << stopped.Result.Out;
  const json& last = stopped.Report["phases"].back();
  EXPECT_EQ(last["ended"], "stopped");
  EXPECT_GT(last["remaining"].get<int>(), 0) << last;

  const Outcome resumed = Migrate({}, {"--journal", file, "--resume"});
  ASSERT_EQ(resumed.Result.ExitCode, 0) << resumed.Result.Out << resumed.Result.Err;
  std::map<std::string, int> before;
  for (const json& p : stopped.Report["phases"])
    before[p["name"]] = p["migrated"].get<int>() + p["skipped"].get<int>();
  for (const json& p : resumed.Report["phases"]) {
    SCOPED_TRACE(p["name"].get<std::string>());
    // Every record: migrated earlier or now, none twice, none left.
    EXPECT_EQ(p["remaining"], 0);
    EXPECT_EQ(p["skipped"].get<int>() + p["migrated"].get<int>(), p["total"].get<int>());
    EXPECT_EQ(p["skipped"].get<int>(), before[p["name"]]);
  }
  const auto agents =
      static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0"));
  EXPECT_EQ(Count(resumed.Dump, "Users"), agents + 1);
  EXPECT_EQ(Count(resumed.Dump, "Items"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tNachricht") +
                                source_->Number("SELECT COUNT(*) FROM tNotiz") +
                                source_->Number("SELECT COUNT(*) FROM tTelefonat")));
  sharedSim_ = nullptr;
}

}  // namespace

#endif
