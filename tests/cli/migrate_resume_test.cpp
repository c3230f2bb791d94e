// tickora-migrate cut off again and again (killed with SIGKILL, or stopped with Ctrl+C) at points
// the test chooses by watching the run's journal, and continued with --resume until it ends. The
// server must then hold what one uninterrupted run of the same source makes: nothing missing,
// nothing locked, and nothing twice but what the runs themselves listed as "may be duplicated".
#if defined(TICKORA_MIGRATE_PATH) && defined(MERIDAN_SIM_PATH) && \
    defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>

#include "cli/migrate_process.h"
#include "support/child_process.h"
#include "support/dump_canon.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"
#include "text/vel_utils.h"

namespace {

using nlohmann::json;
using tickora::test::CanonicalDump;
using tickora::test::ChildProcess;
using tickora::test::DumpCanon;
using tickora::test::MigrateProcess;
using tickora::test::MigrateResult;
using tickora::test::ReadFile;
using tickora::test::RunSampleDb;
using tickora::test::TempFolder;

const char* const kDbUser = "sa";
const char* const kDbPassword = "zrk-secret";
const char* const kMnUser = "admin";
const char* const kMnPassword = "mn-secret";
constexpr int kTickets = 300;

// A meridan-sim whose snapshot can be taken while it runs.
class Server {
 public:
  Server(const TempFolder& folder, const std::string& name) : dump_(folder.File(name + ".json")) {
    // A short answer delay keeps a ticket's writes long enough apart to be cut off inside it.
    process_ = std::make_unique<TMeridanSimProcess>(
        MERIDAN_SIM_PATH, std::vector<std::string>{"--user", kMnUser, "--password", kMnPassword,
                                                   "--dump", dump_, "--delay", "2"});
  }
  uint16_t Port() const { return process_->Port(); }
  json Snapshot() {
    std::filesystem::remove(dump_);
    process_->Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(dump_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return json::parse(ReadFile(dump_));
  }

 private:
  std::string dump_;
  std::unique_ptr<TMeridanSimProcess> process_;
};

// A question put to the journal of a running program, read-only and without holding it.
int64_t AskJournal(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  int64_t answer = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      answer = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

// Where the test cuts a run off: a question to the journal and the answer that means "now".
struct CutPoint {
  const char* Name;
  const char* Question;
  int64_t AtLeast;
  // Asked of the journal after the cut: true when the cut landed where it was meant to.
  const char* Landed;
};

const CutPoint kCutPoints[] = {
    // The journal takes in a run's ends some milliseconds late, and the first pass over the labels
    // is short: a cut meant for it may land in the second, which is still the label phase.
    {"inside the label phase", "SELECT count(*) FROM records WHERE phase='label'", 1,
     "SELECT (SELECT count(*) FROM records WHERE phase='label') < "
     "(SELECT total FROM phases WHERE name='label') OR "
     "(SELECT count(*) FROM records WHERE phase='label parent') < "
     "coalesce((SELECT total FROM phases WHERE name='label parent'), 1)"},
    // A ticket some of whose attachments are uploaded and which is not done.
    {"inside a ticket with attachments",
     "SELECT count(*) FROM steps s WHERE s.phase='ticket' AND s.step LIKE '%:%' AND s.state=2 "
     "AND NOT EXISTS (SELECT 1 FROM records r WHERE r.phase='ticket' AND r.key=s.key)",
     1,
     "SELECT count(*) > 0 FROM steps s WHERE s.phase='ticket' AND s.key >= 0 AND NOT EXISTS "
     "(SELECT 1 FROM records r WHERE r.phase='ticket' AND r.key=s.key)"},
    {"late in the ticket phase", "SELECT count(*) FROM records WHERE phase='ticket'", 150,
     "SELECT count(*) < 300 FROM records WHERE phase='ticket'"},
};

class MigrateResume : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder("migrate_resume");
    RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", folder_->File("zrk.db"), "--tickets",
                                     std::to_string(kTickets)});
    sqlSim_ = new ChildProcess({ZRK_SQLSERVER_SIM_PATH, "--db", folder_->File("zrk.db"), "--port",
                                "0", "--user", kDbUser, "--password", kDbPassword});
  }
  static void TearDownTestSuite() {
    // Reset, so that a repeated suite (--gtest_repeat) makes its own reference run again.
    delete sqlSim_;
    sqlSim_ = nullptr;
    delete folder_;
    folder_ = nullptr;
    delete reference_;
    reference_ = nullptr;
    delete referenceDump_;
    referenceDump_ = nullptr;
  }

  // The program's arguments against the server, with its own log and report.
  std::vector<std::string> Args(const Server& server, const std::string& name,
                                std::vector<std::string> more) const {
    std::vector<std::string> args = {
        "--source-port",  std::to_string(sqlSim_->Port()),
        "--target-host",  "127.0.0.1",
        "--target-port",  std::to_string(server.Port()),
        "--target-user",  kMnUser,
        "--source-database", "zarkbase",
        "--log",          work_.File(name + ".log"),
        "--report",       work_.File(name + ".json")};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  MigrateProcess Start(const std::vector<std::string>& args) const {
    return MigrateProcess(TICKORA_MIGRATE_PATH, args,
                          {{"TICKORA_SOURCE_PASSWORD", kDbPassword},
                           {"TICKORA_TARGET_PASSWORD", kMnPassword},
                           {"LANG", "C"},
                           {"XDG_STATE_HOME", work_.File("state")},
                           {"XDG_DATA_HOME", work_.File("data")}});
  }

  // The uninterrupted run, once per suite; its journal tells which task number each ticket got.
  const DumpCanon& Reference() {
    if (!reference_) {
      Server server(*folder_, "reference");
      MigrateProcess run = Start(Args(server, "reference",
                                      {"--journal", ReferenceJournal(), "--parallel", "1"}));
      const MigrateResult result = run.Wait(std::chrono::minutes(5));
      // The sample's one corrupt stored file fails its ticket.
      EXPECT_EQ(result.ExitCode, 3) << result.Out << result.Err;
      referenceDump_ = new json(server.Snapshot());
      reference_ = new DumpCanon(CanonicalDump(*referenceDump_));
    }
    return *reference_;
  }
  static std::string ReferenceJournal() { return folder_->File("reference.journal"); }
  static const json& ReferenceDump() { return *referenceDump_; }

  // Runs the program until the journal answers the cut point's question, then cuts it off with
  // the signal; returns how it ended.
  MigrateResult CutOff(MigrateProcess& run, const std::string& journal, const CutPoint& point,
                       int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (AskJournal(journal, point.Question) < point.AtLeast &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.Signal(signal);
    return run.Wait(std::chrono::minutes(2));
  }

  // The label lines of every run's log, for a failure's message, in UTF-8.
  std::string LabelLines() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(work_.Path())) {
      if (entry.path().extension() != ".log") continue;
      text += entry.path().filename().string() + ":\n";
      const std::string log = ReadFile(entry.path().string());
      static const std::regex line(R"(\] ((Converting|Sorting) label[^\r\n]*))");
      for (auto it = std::sregex_iterator(log.begin(), log.end(), line);
           it != std::sregex_iterator(); ++it)
        text += "  " + Cp1252ToUtf8((*it)[1].str()) + "\n";
    }
    return text;
  }

  // Every record a run's log lists as "may be duplicated", in UTF-8 like the report and the dump
  // (the log file is Windows-1252).
  std::vector<std::string> InDoubt(const std::string& name) const {
    std::vector<std::string> records;
    const std::string log = ReadFile(work_.File(name + ".log"));
    static const std::regex line(R"(\] (Converting [^\r\n]*\.\.\.\.\.)[^\r\n]*may be duplicated)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
      records.push_back(Cp1252ToUtf8((*it)[1].str()));
    return records;
  }

  TempFolder work_{"migrate_resume_run"};
  static inline TempFolder* folder_ = nullptr;
  static inline ChildProcess* sqlSim_ = nullptr;
  static inline DumpCanon* reference_ = nullptr;
  static inline json* referenceDump_ = nullptr;
};

// Per ticket (by the task number its journal kept), its items and attachments, canonical.
std::map<std::string, std::multiset<std::string>> ByTicket(const std::string& journal,
                                                           const json& dump) {
  std::map<std::string, std::string> ticketOfNumber;
  sqlite3* db = nullptr;
  sqlite3_open_v2(journal.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, value FROM steps WHERE phase='ticket' AND step='number'", -1,
                     &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    ticketOfNumber[reinterpret_cast<const char*>(sqlite3_column_text(s, 1))] =
        std::to_string(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  std::map<std::string, std::multiset<std::string>> tickets;
  for (auto& [number, group] : tickora::test::ByTaskNumber(dump)) {
    const auto ticket = ticketOfNumber.find(number);
    tickets[ticket == ticketOfNumber.end() ? "number " + number : ticket->second] =
        std::move(group);
  }
  return tickets;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "; ";
  return text;
}

// The name a record's log text carries ("Converting ticket id "7"....." -> "7").
std::string QuotedName(const std::string& record) {
  const size_t open = record.find('"');
  const size_t close = record.rfind('"');
  return open == std::string::npos || close <= open ? "" : record.substr(open + 1, close - open - 1);
}

TEST_F(MigrateResume, KilledThreeTimesAndResumedHoldsWhatOneRunMakes) {
  const DumpCanon& reference = Reference();
  Server server(*folder_, "killed");
  const std::string journal = work_.File("run.journal");
  int kills = 0;
  for (const CutPoint& point : kCutPoints) {
    SCOPED_TRACE(point.Name);
    const std::string name = "kill" + std::to_string(kills + 1);
    std::vector<std::string> more = {"--journal", journal, "--parallel", "1"};
    if (kills > 0) more.push_back("--resume");
    MigrateProcess run = Start(Args(server, name, more));
    const MigrateResult result = CutOff(run, journal, point, SIGKILL);
    ASSERT_EQ(result.ExitCode, -1) << "the run ended before the cut\n" << result.Out << result.Err;
    ++kills;
    EXPECT_EQ(AskJournal(journal, point.Landed), 1) << "the cut missed its point";
  }
  MigrateProcess last = Start(Args(server, "last", {"--journal", journal, "--resume"}));
  const MigrateResult result = last.Wait(std::chrono::minutes(5));
  EXPECT_EQ(result.ExitCode, 3) << result.Out << result.Err;
  // The run that ends names every record of the journal in doubt, in its log and its report,
  // whichever run sent it again.
  const std::vector<std::string> inDoubt = InDoubt("last");
  const json report = json::parse(ReadFile(work_.File("last.json")));
  std::multiset<std::string> reported;
  for (const json& phase : report["phases"])
    for (const json& record : phase["inDoubtRecords"])
      reported.insert(record.get<std::string>());
  EXPECT_EQ(reported, std::multiset<std::string>(inDoubt.begin(), inDoubt.end()));
  // At most one write is cut off per kill with one worker.
  EXPECT_LE(static_cast<int>(inDoubt.size()), kills);

  // What differs from one run may only be an extra copy of a record listed in doubt.
  const json dump = server.Snapshot();
  const DumpCanon actual = CanonicalDump(dump);
  std::set<std::string> doubtful;
  for (const std::string& record : inDoubt)
    doubtful.insert(QuotedName(record));
  int extras = 0;
  for (const auto& [library, records] : actual.Libraries) {
    if (library == "Items") continue;  // by ticket, below
    const auto expected = reference.Libraries.count(library) ? reference.Libraries.at(library)
                                                              : std::multiset<std::string>{};
    for (const std::string& line : tickora::test::Differences(expected, records, library)) {
      ASSERT_EQ(line.find(" missing: "), std::string::npos) << line;
      ++extras;
      bool named = false;
      for (const std::string& name : doubtful)
        named = named || line.find("\"" + name + "\"") != std::string::npos;
      EXPECT_TRUE(named) << "not listed in doubt: " << line << "\nin doubt: " << Joined(inDoubt)
                         << "\n" << LabelLines();
    }
  }
  // A ticket's items and attachments as the uninterrupted run made them, or, for a ticket in
  // doubt, those and extra copies.
  const auto expectedTickets = ByTicket(ReferenceJournal(), ReferenceDump());
  const auto actualTickets = ByTicket(journal, dump);
  ASSERT_EQ(actualTickets.size(), expectedTickets.size());
  for (const auto& [ticket, expected] : expectedTickets) {
    SCOPED_TRACE("ticket " + ticket);
    const auto found = actualTickets.find(ticket);
    ASSERT_NE(found, actualTickets.end());
    const auto differences = tickora::test::Differences(expected, found->second, "");
    for (const std::string& line : differences) {
      EXPECT_EQ(line.find(" missing: "), std::string::npos) << line;
      ++extras;
    }
    EXPECT_TRUE(differences.empty() || doubtful.count(ticket))
        << "not listed in doubt: " << differences[0];
  }
  EXPECT_LE(extras, kills) << "more extra objects than kills";
  // Only an item whose creation was cut off (and then made again) may be left locked.
  EXPECT_LE(static_cast<int>(actual.Locked.size()), static_cast<int>(inDoubt.size()));
}

TEST_F(MigrateResume, StoppedThreeTimesWithCtrlCAndResumedHoldsExactlyWhatOneRunMakes) {
  const DumpCanon& reference = Reference();
  Server server(*folder_, "stopped");
  const std::string journal = work_.File("stopped.journal");
  int stops = 0;
  for (const CutPoint& point : kCutPoints) {
    SCOPED_TRACE(point.Name);
    const std::string name = "stop" + std::to_string(stops + 1);
    std::vector<std::string> more = {"--journal", journal, "--parallel", "4"};
    if (stops > 0) more.push_back("--resume");
    MigrateProcess run = Start(Args(server, name, more));
    const MigrateResult result = CutOff(run, journal, point, SIGINT);
    ASSERT_EQ(result.ExitCode, 130) << result.Out << result.Err;
    ++stops;
    EXPECT_TRUE(InDoubt(name).empty());
  }
  MigrateProcess last = Start(Args(server, "last", {"--journal", journal, "--resume"}));
  const MigrateResult result = last.Wait(std::chrono::minutes(5));
  EXPECT_EQ(result.ExitCode, 3) << result.Out << result.Err;
  EXPECT_TRUE(InDoubt("last").empty());
  const DumpCanon actual = CanonicalDump(server.Snapshot());
  const auto differences = tickora::test::DumpDifferences(reference, actual);
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences, the first: "
                                   << differences[0];
  EXPECT_TRUE(actual.Locked.empty()) << actual.Locked[0];
}

}  // namespace

#endif
