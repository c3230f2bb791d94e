// One fault at a time, switched on inside one phase of a run of tickora-migrate against the
// simulators: the target drops the connection, answers garbage, answers in each broken way,
// refuses the phase's calls or answers too late; the source drops the connection, stalls, or
// refuses the login the run makes to reconnect. Whatever happens, the same things must hold: the
// run ends in bounded time and says truthfully how it went, every source record is accounted for,
// every failed record is explained, the server holds no record twice and nothing the report
// denies, nothing stays locked without a word, and no work file stays behind.
#if defined(TICKORA_MIGRATE_PATH) && defined(MERIDAN_SIM_PATH) && \
    defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <chrono>
#include <set>

#include "cli/migrate_harness.h"
#include "support/dump_canon.h"
#include "text/vel_utils.h"

namespace migrate_test {
namespace {

// A record as a clean run makes it whatever else failed: without its IDs, task number and
// password, and without its references (an item refers to users that a fault may have kept off
// the server).
json Shape(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const json& v : value)
      out.push_back(Shape(v));
    return out;
  }
  if (!value.is_object()) return value;
  json out = json::object();
  for (auto it = value.begin(); it != value.end(); ++it)
    if (it.key() != "ID" && it.key() != "Number" && it.key() != "Password" &&
        !tickora::test::IsReference(it.key()))
      out[it.key()] = Shape(it.value());
  return out;
}

// What the server holds, per library: items in that shape, other records by their name (a
// label whose parent link a fault kept from being set is still that label); and how many
// tickets (task numbers) the items make.
struct Holdings {
  std::map<std::string, std::multiset<std::string>> Libraries;
  size_t Tickets = 0;
  std::vector<std::string> Locked;
};

Holdings Held(const json& dump) {
  Holdings held;
  std::set<std::string> numbers;
  for (const auto& [library, objects] : dump["libraries"].items()) {
    for (const json& object : objects) {
      const std::string text = library == "Items" ? Shape(object["record"]).dump()
                                                  : tickora::test::NameOf(object["record"]);
      held.Libraries[library].insert(text);
      if (object["lockedBy"].get<int64_t>() != 0) held.Locked.push_back(library + " " + text);
      if (library == "Items") numbers.insert(object["record"].value("Number", ""));
    }
  }
  held.Tickets = numbers.size();
  return held;
}

// A phase as the report names it, the remote methods (or upload names) its writes use, the
// statements it reads the source with, and the server library its records go to.
struct PhaseFaultPoint {
  const char* Name;
  const char* Methods;
  const char* Sql;  // nullptr: the phase reads nothing of its own
  std::vector<const char*> Libraries;
};

const PhaseFaultPoint kPhases[] = {
    {"user account", R"(^RpcUsers\.New$)", R"("tBenutzer")", {"Users"}},
    {"pop3 account", R"(^RpcPop3Accounts\.New$)", R"("tEingangskanalEmail")", {"Pop3Accounts"}},
    {"smtp account", R"(^RpcSmtpAccounts\.New$)", R"("tAusgangskanalEmail")", {"SmtpAccounts"}},
    {"label", R"(^Rpc(Topics|Groups)\.New$)", R"("tLabel")", {"Topics", "Groups"}},
    {"label parent",
     R"(^Rpc(Topics|Groups)\.(Get|Lock|Put|Unlock)$)",
     nullptr,
     {"Topics", "Groups"}},
    {"textblock", R"(^RpcTextBlocks\.New$)", R"("tVordefinierteAntwort")", {"TextBlocks"}},
    {"signature",
     R"(^RpcSignatures\.New$)",
     R"("tAusgangskanalEmailBenutzerSignatur")",
     {"Signatures"}},
    {"ticket", R"(^(RpcItems\.|ItemNewAttachment))", R"("tNachricht")", {"Items"}},
};

// tickora-migrate's exit statuses.
constexpr int kAllMigrated = 0, kRunError = 1, kRecordErrors = 3;

// Short limits, so that a row with a fault that waits ends soon.
constexpr int kTargetTimeoutS = 1;
constexpr int kSourceTimeoutS = 1;
// Every row ends well within this, whatever the fault.
constexpr auto kBound = std::chrono::seconds(90);

struct FaultRow {
  std::string Phase;
  std::string Fault;
  std::vector<std::string> TargetArgs;
  std::vector<std::string> SourceArgs;
  bool Groups = false;
  // The run gets over the fault by itself: a ticket whose source connection broke is read
  // again on a new one.
  bool Recovers = false;
};

std::vector<FaultRow> Rows() {
  std::vector<FaultRow> rows;
  for (const PhaseFaultPoint& p : kPhases) {
    const std::string m = p.Methods;
    // The first matching call of a connection is answered, so that the fault strikes inside
    // the phase; the next ones meet it.
    std::vector<std::pair<std::string, std::vector<std::string>>> target = {
        {"target drops", {"--fault-method", m, "--drop-after", "1"}},
        {"target garbage", {"--fault-method", m, "--garbage-after", "1"}},
        {"target refuses", {"--fail-method", m, "--fail-message", "Refused by the test"}},
        {"target too late",
         {"--fault-method", m, "--delay", std::to_string(kTargetTimeoutS * 1500)}},
    };
    for (const char* mode : {"negative-length", "huge-length", "short-body", "close-mid-body",
                             "long-line", "bad-version", "bad-command", "zip-bomb"})
      target.push_back({std::string("target ") + mode,
                        {"--fault-method", m, "--misbehave", mode, "--misbehave-after", "1"}});
    for (auto& [fault, args] : target)
      rows.push_back({p.Name, fault, args, {}, false});
    if (p.Sql) {
      // The ticket phase reads per ticket: its second ticket meets the fault. The others read
      // their records in one statement, which meets it at once.
      const std::string after = std::string(p.Name) == "ticket" ? "1" : "0";
      rows.push_back({p.Name,
                      "source drops",
                      {},
                      {"--fault-sql", p.Sql, "--drop-after", after},
                      false,
                      std::string(p.Name) == "ticket"});
      rows.push_back({p.Name, "source stalls", {}, {"--fault-sql", p.Sql, "--stall-after", after}});
      // The connection test and the run's first session log in; the session the run opens
      // again after the drop is refused.
      rows.push_back({p.Name,
                      "source refuses the login again",
                      {},
                      {"--fault-sql", p.Sql, "--drop-after", after, "--refuse-logins-after", "2"}});
    }
  }
  // Both label modes: every other row makes groups.
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i].Groups = i % 2 == 1;
  return rows;
}

void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.Phase << ": " << row.Fault << (row.Groups ? " (labels as groups)" : "");
}

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) {
  std::string name = info.param.Phase + " " + info.param.Fault;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class MigrateFaultMatrix : public MigrateCliFixture,
                           public ::testing::WithParamInterface<FaultRow> {
 protected:
  static void TearDownTestSuite() {
    delete reference_[0];
    delete reference_[1];
    reference_[0] = reference_[1] = nullptr;
    MigrateCliFixture::TearDownTestSuite();
  }

  static std::vector<std::string> ModeArgs(bool groups) {
    return {"--labels", groups ? "groups" : "topics"};
  }

  // What one run without a fault puts on the server, per label mode.
  const Holdings& Reference(bool groups) {
    Holdings*& reference = reference_[groups ? 1 : 0];
    if (!reference) {
      const Outcome clean = Migrate({}, ModeArgs(groups));
      EXPECT_EQ(clean.Result.ExitCode, 0) << clean.Result.Out << clean.Result.Err;
      reference = new Holdings(Held(clean.Dump));
    }
    return *reference;
  }

  static inline Holdings* reference_[2] = {nullptr, nullptr};
};

TEST_P(MigrateFaultMatrix, EveryRecordIsAccountedForAndNothingIsLeftBehind) {
  const FaultRow& row = GetParam();
  const Holdings& reference = Reference(row.Groups);

  std::unique_ptr<ChildProcess> source;
  if (!row.SourceArgs.empty()) {
    std::vector<std::string> args = {ZRK_SQLSERVER_SIM_PATH,
                                     "--db",
                                     folder_->File("zrk.db"),
                                     "--port",
                                     "0",
                                     "--user",
                                     kDbUser,
                                     "--password",
                                     kDbPassword};
    args.insert(args.end(), row.SourceArgs.begin(), row.SourceArgs.end());
    source = std::make_unique<ChildProcess>(args);
    sourcePort_ = source->Port();
  }
  std::vector<std::string> cli = ModeArgs(row.Groups);
  cli.insert(cli.end(), {"--target-timeout", std::to_string(kTargetTimeoutS), "--source-timeout",
                         std::to_string(kSourceTimeoutS)});
  const auto started = std::chrono::steady_clock::now();
  const Outcome run = Migrate(row.TargetArgs, cli);
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string context = run.Result.Out + run.Result.Err;

  // Ended in bounded time, by itself, with a report that says how.
  EXPECT_LT(took, kBound);
  ASSERT_NE(run.Result.ExitCode, -1) << "did not end\n" << context;
  ASSERT_TRUE(run.Report.is_object()) << context;
  EXPECT_EQ(run.Report["exitCode"], run.Result.ExitCode);
  EXPECT_EQ(run.Report["stopped"], false);

  // The exit status follows from what the report says, and the log holds every failure.
  const std::string log = [&] {
    std::string all;
    for (const std::string& line : run.Log)
      all += Cp1252ToUtf8(line) + "\n";
    return all;
  }();
  EXPECT_FALSE(run.Log.empty()) << context;
  int failed = 0, inDoubt = 0;
  bool allCompleted = true;
  for (const json& p : run.Report["phases"]) {
    SCOPED_TRACE(p["name"].get<std::string>());
    EXPECT_EQ(p["handled"], p["succeeded"].get<int>() + p["failed"].get<int>()) << p;
    EXPECT_EQ(p["skipped"], 0) << p;
    if (p["completed"].get<bool>()) {
      EXPECT_EQ(p["handled"], p["total"]) << p;
    } else {
      allCompleted = false;
    }
    failed += p["failed"].get<int>();
    inDoubt += p["inDoubt"].get<int>();
    EXPECT_EQ(p["errors"].size(), static_cast<size_t>(p["failed"].get<int>())) << p;
    for (const json& e : p["errors"]) {
      const std::string message = e["message"];
      EXPECT_FALSE(message.empty()) << e;
      EXPECT_NE(log.find(e["record"].get<std::string>()), std::string::npos) << e;
      EXPECT_NE(log.find(message), std::string::npos) << e << "\n" << log;
    }
  }
  const bool error = !run.Report["error"].is_null();
  if (error) {
    EXPECT_EQ(run.Result.ExitCode, kRunError) << context;
    EXPECT_NE(log.find(run.Report["error"].get<std::string>()), std::string::npos) << log;
  } else if (failed > 0 || inDoubt > 0) {
    EXPECT_EQ(run.Result.ExitCode, kRecordErrors) << context;
  } else {
    EXPECT_EQ(run.Result.ExitCode, kAllMigrated) << context;
  }
  // The fault struck, and either the run got over it or says that it did not.
  if (row.Recovers) {
    EXPECT_EQ(run.Result.ExitCode, kAllMigrated) << context;
  } else {
    EXPECT_NE(run.Result.ExitCode, kAllMigrated) << context;
  }
  // A statement that ran out of time fails what it was read for, once, and says why.
  if (row.Fault == "source stalls") {
    EXPECT_NE(log.find("did not answer within 1 second"), std::string::npos) << log;
    if (row.Phase == "ticket") {
      EXPECT_GT(failed, 0) << log;
      EXPECT_LT(took, std::chrono::seconds(kSourceTimeoutS * (failed + 10))) << log;
    }
  }
  // The session opened again after the drop meets the refused login, and says so. (A drop in
  // the user phase ends the run before any session is opened again.)
  if (row.Fault == "source refuses the login again" && row.Phase != "user account") {
    EXPECT_NE((log + context).find("Login failed for user"), std::string::npos) << log << context;
  }
  // A phase cut short is never reported as success.
  if (!allCompleted) {
    EXPECT_NE(run.Result.ExitCode, kAllMigrated) << context;
  }

  // What the server holds is part of what one clean run makes: no record twice, no item changed.
  const Holdings held = Held(run.Dump);
  for (const auto& [library, records] : held.Libraries) {
    const auto clean = reference.Libraries.find(library);
    ASSERT_NE(clean, reference.Libraries.end()) << library;
    for (const std::string& record : std::set<std::string>(records.begin(), records.end()))
      EXPECT_LE(records.count(record), clean->second.count(record))
          << library
          << " holds this record more often than a clean run makes it: " << record.substr(0, 300);
  }
  // Every record the report counts as migrated is there.
  const size_t ticketsWithoutEntries =
      source_->Number("SELECT COUNT(*) FROM tTicket") - reference.Tickets;
  for (const PhaseFaultPoint& p : kPhases) {
    const json* phase = Phase(run.Report, p.Name);
    if (!phase || p.Name == std::string("label parent")) continue;
    size_t there = 0;
    for (const char* library : p.Libraries)
      there += held.Libraries.count(library) ? held.Libraries.at(library).size() : 0;
    if (p.Name == std::string("user account")) --there;  // the server's own user
    if (p.Name == std::string("ticket")) there = held.Tickets + ticketsWithoutEntries;
    // The import group of the topics mode is no label.
    if (p.Name == std::string("label") && !row.Groups && held.Libraries.count("Groups"))
      there -= held.Libraries.at("Groups").size();
    EXPECT_GE(there, (*phase)["succeeded"].get<size_t>()) << p.Name;
  }
  // An object stays locked only with a failed record to explain it (an unlock refused, or a
  // create whose answer was lost, so that its ID never came back), one at most per record.
  EXPECT_LE(held.Locked.size(), static_cast<size_t>(failed))
      << (held.Locked.empty() ? "" : held.Locked.front().substr(0, 300));

  EXPECT_TRUE(run.LeftInTemp.empty()) << run.LeftInTemp.front();
}

INSTANTIATE_TEST_SUITE_P(Faults, MigrateFaultMatrix, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace migrate_test

#endif
