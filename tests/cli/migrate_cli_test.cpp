// tickora-migrate as the operator runs it: the real program against zrk-sqlserver-sim and
// meridan-sim, its exit status, its output, its report and what the server holds afterwards.
#if defined(TICKORA_MIGRATE_PATH) && defined(MERIDAN_SIM_PATH) && \
    defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "cli/migrate_harness.h"
#include "support/test_certificates.h"

namespace {

using namespace migrate_test;

// A plain TCP server that answers whatever comes with one line and closes: a server that
// speaks no TLS.
class PlainServer {
 public:
  // Listens on a loopback port the kernel picks and answers every connection from a thread of its
  // own; the constructor throws if any socket step fails, so a test never runs against a server
  // that is not listening.
  PlainServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port; getsockname below
    // writes the chosen one back into the same address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The conditions run left to right and stop at the first failure, so getsockname runs only on
    // a bound, listening socket.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("plain server");
    // The port comes back in network byte order; for example, the bytes 0x1F 0x90 become 8080.
    port_ = ntohs(address.sin_port);
    // The thread only reads fd_, which is set before it starts, and ends when accept fails.
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        // accept fails once the destructor has shut the socket down, and that ends the loop and
        // lets join return.
        if (client < 0) return;
        // The reply is plain text, not a TLS record, so a client that starts a TLS handshake fails
        // while reading it; sizeof answer - 1 leaves out the terminating NUL.
        static const char answer[] = "RPCP/1.0 400 Bad request\r\n";
        // The outcome of send does not matter: the client sees the line or a closed connection,
        // and either way it gets no TLS.
        [[maybe_unused]] const ssize_t sent = ::send(client, answer, sizeof answer - 1, 0);
        ::close(client);
      }
    });
  }
  // The order matters: shutdown wakes the thread blocked in accept, close frees the socket, and
  // only then does join wait; joining first would block forever on a thread still waiting in
  // accept.
  ~PlainServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  // The tests put this value in targetPort_, so the run connects here instead of to the simulator.
  int Port() const { return port_; }

 private:
  // Stays -1 if socket fails, and the constructor then throws before the thread starts.
  int fd_ = -1;
  // Set from getsockname; 0 only until the constructor succeeds.
  int port_ = 0;
  // Started last in the constructor, after fd_ and port_ are set; the destructor joins it.
  std::thread thread_;
};

// The tests use the fixture's Migrate, which runs the program against the simulators, and its
// fields: source_, program_, targetPort_, sourcePort_ and sharedSim_.
class MigrateCli : public MigrateCliFixture {};

// The first vector goes to the server simulator and the second to the program; both are empty
// here, so this is the default run with every phase.
TEST_F(MigrateCli, AGreenRunReportsWhatTheServerHolds) {
  // Outcome holds the program's exit code and output, the parsed report, the log's lines, the
  // server's dump and what the run left in the temporary folder.
  const Outcome run = Migrate({}, {});
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  EXPECT_TRUE(run.LeftInTemp.empty());
  ASSERT_TRUE(run.Report.is_object());
  EXPECT_EQ(run.Report["result"], "completed");
  EXPECT_EQ(run.Report["exitCode"], 0);
  EXPECT_TRUE(run.Report["error"].is_null());

  // Every phase ran in order and its succeeded records are on the server.
  std::vector<std::string> names;
  // With failed at 0, handled has to equal succeeded, so every handled record counts as a success.
  for (const json& p : run.Report["phases"]) {
    names.push_back(p["name"]);
    EXPECT_EQ(p["failed"], 0) << p;
    EXPECT_EQ(p["handled"], p["succeeded"]) << p;
    EXPECT_TRUE(p["completed"].get<bool>()) << p;
    // Every record of the source migrated by this run.
    EXPECT_EQ(p["total"], p["migrated"]) << p;
    EXPECT_EQ(p["skipped"], 0) << p;
    EXPECT_EQ(p["remaining"], 0) << p;
    EXPECT_EQ(p["inDoubt"], 0) << p;
  }
  // The journal of the pair, at its default place in the state folder.
  ASSERT_TRUE(run.Report["journal"].is_string());
  // rfind(prefix, 0) == 0 is a starts-with test: it matches only at position 0.
  EXPECT_EQ(
      run.Report["journal"].get<std::string>().rfind(run.Work + "/state/tickora-converter/", 0), 0u)
      << run.Report["journal"];
  // "(new)" is expected because no journal existed for the pair before this run.
  EXPECT_NE(run.Result.Out.find("Journal: " + run.Report["journal"].get<std::string>() + " (new)"),
            std::string::npos);
  EXPECT_EQ(run.Report["dryRun"], false);
  // The phases come in this fixed order, eight in all; later tests rely on it, for example the
  // stop tests count phases from the front.
  EXPECT_EQ(names,
            (std::vector<std::string>{"user account", "pop3 account", "smtp account", "label",
                                      "label parent", "textblock", "signature", "ticket"}));
  // Only rows with nType=0 become user accounts, so this count is compared with the phase's
  // succeeded count.
  const auto agents =
      static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0"));
  EXPECT_EQ((*Phase(run.Report, "user account"))["succeeded"], agents);
  // The server's own user is there before the run.
  EXPECT_EQ(Count(run.Dump, "Users"), agents + 1);
  EXPECT_EQ((*Phase(run.Report, "pop3 account"))["succeeded"], Count(run.Dump, "Pop3Accounts"));
  EXPECT_EQ((*Phase(run.Report, "smtp account"))["succeeded"], Count(run.Dump, "SmtpAccounts"));
  EXPECT_EQ((*Phase(run.Report, "signature"))["succeeded"], Count(run.Dump, "Signatures"));
  // One signature on the server for each row of the source's signature table.
  EXPECT_EQ(Count(run.Dump, "Signatures"),
            static_cast<size_t>(
                source_->Number("SELECT COUNT(*) FROM tAusgangskanalEmailBenutzerSignatur")));
  // By default labels become topics; EveryOptionOffInGroupsMode checks the groups mode.
  EXPECT_EQ(Count(run.Dump, "Topics"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tLabel")));
  // Every message, note and call of a ticket becomes one item.
  const json* tickets = Phase(run.Report, "ticket");
  ASSERT_NE(tickets, nullptr);
  // The ticket phase counts one record for each tTicket row, while the items below come from three
  // other tables.
  EXPECT_EQ((*tickets)["succeeded"],
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tTicket")));
  // The item count is the sum of three source counts, so a message, note or call lost on the way
  // shows up here.
  EXPECT_EQ(Count(run.Dump, "Items"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tNachricht") +
                                source_->Number("SELECT COUNT(*) FROM tNotiz") +
                                source_->Number("SELECT COUNT(*) FROM tTelefonat")));

  // The summary and the log.
  for (const char* text :
       {"Phase", "Source", "Migrated", "Remaining", "total", "All records migrated"})
    EXPECT_NE(run.Result.Out.find(text), std::string::npos) << text << "\n" << run.Result.Out;
  // The progress line gives the count handled for each phase; for example "user account: 5
  // handled".
  EXPECT_NE(run.Result.Out.find("user account: " + std::to_string(agents) + " handled"),
            std::string::npos)
      << run.Result.Out;
  // The summary's log path is the same as the report's logFile.
  EXPECT_NE(run.Result.Out.find("Log: " + run.Report["logFile"].get<std::string>()),
            std::string::npos);
  ASSERT_FALSE(run.Log.empty());
  // The log is whole only if it starts and ends with the banners, so a run that ended early fails
  // here.
  EXPECT_EQ(run.Log.front(), Banner("Begin migration process"));
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // No terminal: plain lines only, never the live line's carriage returns.
  EXPECT_EQ(run.Result.Out.find('\r'), std::string::npos);
}

// Without --log the program's place decides: beside it in a program folder, the user's data
// folder when installed as <prefix>/bin/ with <prefix>/share/tickora-converter/ (which then
// holds the language files).
TEST_F(MigrateCli, TheLogGoesWhereTheProgramsPlaceSays) {
  // One case for each place: a portable folder with everything beside the program, and a
  // <prefix>/bin/ layout with its share folder.
  const struct {
    const char* Folder;
    bool Installed;
  } cases[] = {{"portable", false}, {"usr/bin", true}};
  // The built program's language files, copied into each case's data folder so the copied program
  // finds them.
  const std::filesystem::path languages =
      std::filesystem::path(TICKORA_MIGRATE_PATH).parent_path() / "Languages";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    // A fresh folder for each case, so a log from the first case cannot satisfy the second.
    TempFolder place("migrate_cli_place");
    const std::string folder = place.File(c.Folder);
    // Installed: the share folder under the same prefix. Portable: the program's own folder.
    const std::string data =
        c.Installed ? place.File("usr/share/tickora-converter") : folder;
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(data);
    std::filesystem::copy(languages, data + "/Languages");
    // A copy, not a link: the program finds its folder through /proc/self/exe.
    program_ = folder + "/tickora-migrate";
    std::filesystem::copy_file(TICKORA_MIGRATE_PATH, program_);
    // Four phases switched off to keep the run short; Files{.Log = ""} passes no log path, so the
    // program decides where the log goes.
    const Outcome run =
        Migrate({}, {"--no-users", "--no-signatures", "--no-textblocks", "--no-accounts"}, {},
                nullptr, Files{.Log = ""});
    EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
    // When installed, the log goes to the user's data folder, which the harness puts at
    // run.Work/data; when portable, it goes beside the program.
    const std::string expected = c.Installed
                                     ? run.Work + "/data/tickora-converter/LogFile.txt"
                                     : folder + "/LogFile.txt";
    // The "\n" makes the line end with the path, so a longer path that starts the same does not
    // match.
    EXPECT_NE(run.Result.Out.find("Log: " + expected + "\n"), std::string::npos) << run.Result.Out;
    ASSERT_TRUE(run.Report.is_object());
    EXPECT_EQ(run.Report["logFile"], expected);
    ASSERT_FALSE(run.Log.empty());
    EXPECT_EQ(run.Log.back(), Banner("End migration process"));
    // Nothing is written beside an installed program.
    EXPECT_EQ(std::filesystem::exists(folder + "/LogFile.txt"), !c.Installed);
  }
}

// In groups mode labels become groups and none become topics; with every optional phase off, only
// four phases remain.
TEST_F(MigrateCli, EveryOptionOffInGroupsMode) {
  const Outcome run = Migrate({}, {"--labels", "groups", "--no-users", "--no-signatures",
                                   "--no-textblocks", "--no-accounts", "--no-encryption"});
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  std::vector<std::string> names;
  for (const json& p : run.Report["phases"])
    names.push_back(p["name"]);
  // The user account phase still appears, with 0 handled under --no-users, as the next line
  // checks.
  EXPECT_EQ(names, (std::vector<std::string>{"user account", "label", "label parent", "ticket"}));
  EXPECT_EQ((*Phase(run.Report, "user account"))["handled"], 0);
  // The single user is the server's own one, there before the run.
  EXPECT_EQ(Count(run.Dump, "Users"), 1u);
  EXPECT_EQ(Count(run.Dump, "Topics"), 0u);
  EXPECT_EQ(Count(run.Dump, "Groups"),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tLabel")));
  // The sum is 0 only if each of the four is 0.
  EXPECT_EQ(Count(run.Dump, "Signatures") + Count(run.Dump, "TextBlocks") +
                Count(run.Dump, "Pop3Accounts") + Count(run.Dump, "SmtpAccounts"),
            0u);
}

// Runs that differ only in flags, the simulator's faults and the environment. Each replaces the
// earlier run's report with its own.
struct ExitCase {
  // Shown by SCOPED_TRACE, so a failing expectation names its case.
  const char* Name;
  // Given to the server simulator: records or methods it fails, and the message it answers with.
  std::vector<std::string> SimArgs;
  // Given to tickora-migrate after the harness's own flags.
  std::vector<std::string> CliArgs;
  // Environment changes; std::nullopt leaves the variable out, as in the missing-password case.
  TEnv Env;
  // The status expected both from the process and in the report's exitCode.
  int Exit;
  std::vector<std::string> Said;  // each in stdout or stderr
  const char* Result;             // the report's result
  // If false, no log, no phases, an error in the report and nothing on the server.
  bool Migrated;                  // the migration began (and wrote its log)
};

// The status tells how the run ended: 3 for record errors, 1 for an error during the run or before
// it could start, 2 for a failed connection test or bad usage.
TEST_F(MigrateCli, ExitStatusAndReportTellHowTheRunEnded) {
  // In the first case the simulator's "No\r\nthanks" is expected as "No thanks": the line break in
  // the server's message becomes a space.
  const std::vector<ExitCase> cases = {
      {"record errors",
       {"--fail-record", "^Administrator$", "--fail-message", "No\r\nthanks"},
       {},
       {},
       3,
       {"with errors: No thanks"},
       "completed with record errors",
       true},
      {"run error",
       {"--fail-method", "^RpcGroups\\.New$", "--fail-message", "No groups"},
       {},
       {},
       1,
       {"The migration ended with an error after", "No groups"},
       "failed",
       true},
      {"wrong target password",
       {},
       {},
       {{"TICKORA_TARGET_PASSWORD", "wrong"}},
       2,
       {"Error while testing the server connection: Login failed",
        "The login was refused: check the user name and the password (the password came from "
        "TICKORA_TARGET_PASSWORD)."},
       "connection test failed",
       false},
      {"wrong source password",
       {},
       {},
       {{"TICKORA_SOURCE_PASSWORD", "wrong"}},
       2,
       {"Error while testing the database connection", "Database server 127.0.0.1:",
        "database \"zarkbase\", user \"sa\".", "(the password came from TICKORA_SOURCE_PASSWORD)."},
       "connection test failed",
       false},
      {"plain connection to a server that wants TLS",
       {"--require-tls"},
       {"--no-encryption"},
       {},
       2,
       {"Connection closed by the server",
        "The server closed the plain connection: if it requires TLS, leave out "
        "--no-encryption."},
       "connection test failed",
       false},
      {"bad usage found after parsing",
       {},
       {"--labels", "folders", "--target-port", "nine"},
       {},
       2,
       {"--labels: \"folders\" is neither topics nor groups.",
        "--target-port: \"nine\" is not a number."},
       "usage error",
       false},
      {"missing password without a terminal",
       {},
       {},
       {{"TICKORA_TARGET_PASSWORD", std::nullopt}},
       2,
       {"No password for the MERIDAN user \"admin\": set TICKORA_TARGET_PASSWORD"},
       "usage error",
       false},
      {"a temporary folder that cannot be made",
       {},
       {},
       {{"TMPDIR", "/dev/null"}},
       1,
       {"The temporary folder \"/dev/null/MERIDAN/",
        "cannot be created: Not a directory. Set "
        "TMPDIR to a writable folder."},
       "failed",
       false},
  };
  // Each case is a new run; as the comment above says, its report replaces the earlier one, so the
  // report checked is always this run's.
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome run = Migrate(c.SimArgs, c.CliArgs, c.Env);
    // Some texts go to stdout and others to stderr, so each is searched in both together.
    const std::string said = run.Result.Out + run.Result.Err;
    EXPECT_EQ(run.Result.ExitCode, c.Exit) << said;
    for (const std::string& text : c.Said)
      EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
    // Every way of ending, failures included, has to clear the temporary folder.
    EXPECT_TRUE(run.LeftInTemp.empty());
    ASSERT_TRUE(run.Report.is_object());
    EXPECT_EQ(run.Report["result"], c.Result);
    EXPECT_EQ(run.Report["exitCode"], c.Exit);
    // The report's path is printed in every case, even when no migration began.
    EXPECT_NE(said.find("Report: " + run.Work), std::string::npos) << said;
    // A run that began writes its log to run.Work/LogFile.txt, the harness's default place, and
    // ends it with the banner even when it failed.
    if (c.Migrated) {
      ASSERT_FALSE(run.Log.empty());
      EXPECT_EQ(run.Log.back(), Banner("End migration process"));
      EXPECT_EQ(run.Report["logFile"], run.Work + "/LogFile.txt");
    } else {
      EXPECT_TRUE(run.Log.empty());
      EXPECT_TRUE(run.Report["logFile"].is_null());
      EXPECT_TRUE(run.Report["phases"].empty());
      EXPECT_FALSE(run.Report["error"].is_null());
      // A run stopped before migrating must have sent nothing to the server.
      ExpectNothingMigrated(run);
    }
  }
}

// A TLS handshake with a server that speaks no TLS, and a server that does not answer in time.
TEST_F(MigrateCli, TargetFailuresSayTheFix) {
  // PlainServer picks whether the target is a PlainServer instead of the simulator; Said holds the
  // texts expected in stdout or stderr.
  struct Case {
    const char* Name;
    std::vector<std::string> SimArgs;
    bool PlainServer;
    std::vector<std::string> Said;
  };
  // The first text is the TLS library's error when the reply is not TLS. --delay is in
  // milliseconds: 31000 ms is 31 s, one second past the 30 s read timeout.
  const std::vector<Case> cases = {
      {"TLS to a plain server",
       {},
       true,
       {"wrong version number",
        "does not answer with TLS: if it speaks plain RPCP, add "
        "--no-encryption."}},
      // The test's read timeout is 30 s.
      {"no answer",
       {"--delay", "31000"},
       false,
       {"The server did not answer within 30.0 s (the read timeout)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The optional keeps the server only for its own case; it is destroyed, and its thread joined,
    // at the end of each pass.
    std::optional<PlainServer> plain;
    if (c.PlainServer) plain.emplace();
    // 0 keeps the fixture's own simulator as the target.
    targetPort_ = plain ? plain->Port() : 0;
    const Outcome run = Migrate(c.SimArgs, {});
    const std::string said = run.Result.Out + run.Result.Err;
    // Both failures happen in the connection test, so both give status 2.
    EXPECT_EQ(run.Result.ExitCode, 2) << said;
    for (const std::string& text : c.Said)
      EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
    EXPECT_EQ(run.Report["result"], "connection test failed");
    ExpectNothingMigrated(run);
  }
  // Back to the default, so nothing after the loop runs against a server that no longer exists.
  targetPort_ = 0;
}

// Empty values are refused before anything is tried: no host means no local machine, no user
// name means no login token sent, an empty password is no password.
TEST_F(MigrateCli, EmptyValuesAreRefused) {
  // Args go to the program, Env changes the environment, and Said is the message expected in
  // stderr and in the report.
  struct Case {
    std::vector<std::string> Args;
    TEnv Env;
    const char* Said;
  };
  // The four options are set to an empty string; for the passwords, the variable is set but empty.
  const std::vector<Case> cases = {
      {{"--target-host", ""}, {}, "--target-host is empty: give a value."},
      {{"--target-user", ""}, {}, "--target-user is empty: give a value."},
      {{"--source-host", ""}, {}, "--source-host is empty: give a value."},
      {{"--source-user", ""}, {}, "--source-user is empty: give a value."},
      {{}, {{"TICKORA_TARGET_PASSWORD", ""}}, "TICKORA_TARGET_PASSWORD is set but empty"},
      {{}, {{"TICKORA_SOURCE_PASSWORD", ""}}, "TICKORA_SOURCE_PASSWORD is set but empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Said);
    // Given after the harness's own values: the last one counts.
    const Outcome run = Migrate({}, c.Args, c.Env);
    // Status 2 is a usage error, found before any connection is tried.
    EXPECT_EQ(run.Result.ExitCode, 2) << run.Result.Err;
    EXPECT_NE(run.Result.Err.find(c.Said), std::string::npos) << run.Result.Err;
    // No "Testing" line means no connection test was started.
    EXPECT_EQ(run.Result.Out.find("Testing"), std::string::npos) << run.Result.Out;
    EXPECT_EQ(run.Report["result"], "usage error");
    // The report's error carries the same message as stderr.
    EXPECT_NE(run.Report["error"].get<std::string>().find(c.Said), std::string::npos);
    ExpectNothingMigrated(run);
  }
}

// The target test line shows the certificate; when nothing verified it, a warning says how to
// pin it. A pin that does not match stops before the server saw any request, from the command
// line as from the settings file, and the command line wins over the file.
TEST_F(MigrateCli, TheTargetTestShowsAndChecksTheCertificate) {
  using namespace tickora::test;
  // One key signs two certificates with different names, so their fingerprints differ: print for
  // the one the simulator presents, otherPrint for a pin that must not match.
  TempFolder pki("migrate_cli_pki");
  const TKey key = NewKey();
  const TCert cert = NewCertificate(key.get(), "localhost");
  WritePem(pki.File("server.pem"), cert.get(), key.get());
  const std::string print = Sha256Fingerprint(cert.get());
  const TCert other = NewCertificate(key.get(), "someone else");
  const std::string otherPrint = Sha256Fingerprint(other.get());
  // The simulator presents server.pem, so the program sees the localhost certificate.
  const std::vector<std::string> sim = {"--cert", pki.File("server.pem")};
  const std::string config = pki.File("config");
  std::filesystem::create_directories(config + "/tickora-converter");
  const std::string settings = config + "/tickora-converter/trust.conf";
  // The settings file is read from XDG_CONFIG_HOME, so each run finds trust.conf under config.
  const TEnv env = {{"XDG_CONFIG_HOME", config}};
  const std::string warning = "Warning: the certificate was not verified.";

  // No pin yet: the run succeeds, shows the certificate, and warns in stderr with the option to
  // pin it.
  Outcome run = Migrate(sim, {}, env);
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  EXPECT_NE(run.Result.Out.find("  SHA-256 fingerprint: " + print + "\n"), std::string::npos)
      << run.Result.Out;
  EXPECT_NE(run.Result.Out.find("  Certificate: CN=localhost, issued by CN=localhost"),
            std::string::npos)
      << run.Result.Out;
  EXPECT_NE(run.Result.Err.find(warning + " To pin this server, add --target-fingerprint " + print +
                                ".\n"),
            std::string::npos)
      << run.Result.Err;

  // The same fingerprint without colons and in lower case; for example "AB:CD" becomes "abcd". The
  // run below shows that this form is accepted too.
  std::string plain;
  for (const char c : print)
    if (c != ':') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  run = Migrate(sim, {"--target-fingerprint", plain}, env);
  ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
  EXPECT_NE(run.Result.Out.find("  The certificate matches the pinned fingerprint."),
            std::string::npos)
      << run.Result.Out;
  // With a matching pin the certificate counts as verified, so no warning is printed.
  EXPECT_EQ(run.Result.Err.find("Warning"), std::string::npos) << run.Result.Err;

  struct Refused {
    const char* Name;
    std::vector<std::string> Args;
    const char* File;  // the settings file's text
  };
  // The settings file's form: one fingerprint= line.
  const std::string pinOther = "fingerprint=" + otherPrint + "\n";
  // The option case writes an empty file, so only the option pins; the file case pins through the
  // file alone.
  const Refused cases[] = {
      {"option", {"--target-fingerprint", otherPrint}, ""},
      {"settings file", {}, pinOther.c_str()},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.Name);
    // Truncated on every pass, so the option case does not read the file written by another case.
    std::ofstream(settings, std::ios::trunc) << c.File;
    run = Migrate(sim, c.Args, env);
    EXPECT_EQ(run.Result.ExitCode, 2) << run.Result.Out << run.Result.Err;
    EXPECT_NE(run.Result.Err.find("Error while testing the server connection: The server's "
                                  "certificate does not match the pinned fingerprint: it "
                                  "presented SHA-256 " +
                                  print + ", expected SHA-256 " + otherPrint + "."),
              std::string::npos)
        << run.Result.Err;
    // The mismatch is found in the handshake: the simulator got no request and no call.
    EXPECT_EQ(run.Dump["requests"], 0);
    EXPECT_TRUE(run.Dump["calls"].empty());
    EXPECT_EQ(run.Report["result"], "connection test failed");
    // The report's error names the expected fingerprint, the one that did not match.
    EXPECT_NE(run.Report["error"].get<std::string>().find(otherPrint), std::string::npos);
  }
  // The settings file still pins the other certificate; the option replaces it.
  run = Migrate(sim, {"--target-fingerprint", print}, env);
  EXPECT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
}

// The regex matches two user names, so two records fail; the messages' CR LF is expected as a
// space, as in the exit cases.
TEST_F(MigrateCli, TheRecordErrorsAreInTheReport) {
  const Outcome run = Migrate(
      {"--fail-record", "^(Administrator|Ohne Login)$", "--fail-message", "No\r\nthanks"}, {});
  ASSERT_EQ(run.Result.ExitCode, 3) << run.Result.Out << run.Result.Err;
  const json& users = *Phase(run.Report, "user account");
  EXPECT_EQ(users["failed"], 2);
  // One error entry for each failed record, each with the server's message and the record it
  // belongs to.
  ASSERT_EQ(users["errors"].size(), 2u);
  for (const json& e : users["errors"]) {
    EXPECT_EQ(e["message"], "No thanks");
    EXPECT_EQ(e["record"].get<std::string>().rfind("Converting user account \"", 0), 0u);
  }
  // The summary counts the failures across all phases.
  EXPECT_NE(run.Result.Out.find("2 records failed"), std::string::npos) << run.Result.Out;
}

// RunSampleDb writes a database that reports version 1.7.2; a simulator of its own serves it on a
// free port.
TEST_F(MigrateCli, AnUnsupportedSourceVersionFailsTheTest) {
  TempFolder old("migrate_cli_old");
  RunSampleDb(ZRK_SAMPLE_DB_PATH,
              {"--out", old.File("old.db"), "--tickets", "1", "--version", "1.7.2"});
  ChildProcess oldSim({ZRK_SQLSERVER_SIM_PATH, "--db", old.File("old.db"), "--port", "0", "--user",
                       kDbUser, "--password", kDbPassword});
  // The run reads from the old database, not the fixture's source; oldSim lives until the end of
  // the test.
  sourcePort_ = oldSim.Port();
  const Outcome run = Migrate({}, {});
  // The version check is part of the source connection test, so the status is 2 and nothing is
  // migrated.
  EXPECT_EQ(run.Result.ExitCode, 2);
  EXPECT_NE(run.Result.Err.find("The database version is not compatible"), std::string::npos)
      << run.Result.Err;
  EXPECT_NE(run.Result.Err.find("1.7.2"), std::string::npos) << run.Result.Err;
  EXPECT_EQ(run.Report["result"], "connection test failed");
  EXPECT_NE(run.Report["error"].get<std::string>().find("1.7.2"), std::string::npos);
  ExpectNothingMigrated(run);
}

// The simulator's 100 ms delay for each request slows the run, so SIGINT lands during the early
// phases; the callback gets the running process and the report file's path.
TEST_F(MigrateCli, CtrlCStopsAtARecordBoundaryAndTheLogIsWritten) {
  const Outcome run = Migrate(
      {"--delay", "100"}, {}, {}, [](MigrateProcess& program, const std::string& reportFile) {
        ASSERT_TRUE(program.WaitForOutput("user account: ", std::chrono::seconds(60)));
        // While the run goes on, the report says so, not what an earlier run said.
        const json running = json::parse(ReadFile(reportFile));
        EXPECT_EQ(running["result"], "running");
        EXPECT_TRUE(running["exitCode"].is_null());
        program.Signal(SIGINT);
      });
  // 130 is the status for a run stopped by Ctrl+C.
  EXPECT_EQ(run.Result.ExitCode, 130) << run.Result.Out << run.Result.Err;
  EXPECT_NE(run.Result.Out.find("Stop requested"), std::string::npos) << run.Result.Out;
  EXPECT_NE(run.Result.Out.find("Stopped by the operator"), std::string::npos) << run.Result.Out;
  ASSERT_TRUE(run.Report.is_object());
  EXPECT_EQ(run.Report["result"], "stopped");
  EXPECT_EQ(run.Report["stopped"], true);
  const json& phases = run.Report["phases"];
  // The stop comes after the first phase and before the later ones, so the report lists at least 2
  // and at most 5 phases.
  ASSERT_GE(phases.size(), 2u);
  EXPECT_LT(phases.size(), 6u);
  // The phase the stop cut short is not "completed"; those before it are.
  EXPECT_EQ(phases.back()["ended"], "stopped");
  EXPECT_EQ(phases.back()["completed"], false);
  EXPECT_EQ(phases.front()["ended"], "finished");
  EXPECT_EQ(phases.front()["completed"], true);
  ASSERT_FALSE(run.Log.empty());
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // The label phase never began.
  EXPECT_EQ(Count(run.Dump, "Groups"), 0u);
  // Stopping still clears the temporary folder.
  EXPECT_TRUE(run.LeftInTemp.empty());
}

// Ends at once, but first writes the log so far (marked as cut short) and the report as it
// stands, marked interrupted, and names what was under way and the write left without an
// answer; what was printed before is all there. A resume then does the rest and names the
// record whose write may have reached the server twice.
TEST_F(MigrateCli, ASecondCtrlCEndsAtOnceAndLeavesALogAndAReport) {
  // The journal lives in its own folder, so the --status and --resume runs below read the same
  // one.
  TempFolder keep("migrate_cli_cut");
  const std::string journal = keep.File("pair.journal");
  // One simulator shared by the three runs below, so the resume sees what the interrupted run
  // wrote; sharedSim_ makes Migrate use it and is cleared at the end.
  TSharedMeridanSim sim({"--delay", "100"});
  sharedSim_ = &sim;
  const Outcome run =
      Migrate({}, {"--journal", journal}, {}, [&sim](MigrateProcess& program, auto&) {
        ASSERT_TRUE(program.WaitForOutput("user account: ", std::chrono::seconds(60)));
        // The server stops answering: the write under way stays without an answer.
        sim.Signal(SIGSTOP);
        // The pause lets a write go out to the stopped server before the first Ctrl+C.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        program.Signal(SIGINT);
        // The second SIGINT, 50 ms after the first, comes while the stop is still waiting for the
        // answer, so the program ends at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        program.Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The simulator is woken again so the --status and --resume runs can use it.
        sim.Signal(SIGCONT);
      });
  EXPECT_EQ(run.Result.ExitCode, 130) << run.Result.Out << run.Result.Err;
  const std::string logFile = run.Work + "/LogFile.txt";
  // Everything the program says on ending at once goes to stderr: what was under way, the write
  // left undone, how to go on, and where the log and the report are.
  for (const std::string& text :
       {std::string("ended at once by the operator"), std::string("\n  Cut short during: "),
        std::string("\n  Left undone (an item may have stayed locked):\n    RpcPop3Accounts.New"),
        std::string("\n  tickora-migrate --resume continues the run"),
        "\n  Log (marked as cut short): " + logFile + "\n",
        "\n  Report: " + run.Work + "/report.json"})
    EXPECT_NE(run.Result.Err.find(text), std::string::npos) << text << "\n" << run.Result.Err;
  // What was printed before the second Ctrl+C is still in stdout.
  for (const char* text : {"Testing the source database", "Migrating (", "user account: "})
    EXPECT_NE(run.Result.Out.find(text), std::string::npos) << text << "\n" << run.Result.Out;
  ASSERT_TRUE(run.Report.is_object());
  EXPECT_EQ(run.Report["result"], "interrupted");
  EXPECT_EQ(run.Report["exitCode"], 130);
  EXPECT_EQ(run.Report["stopped"], true);
  EXPECT_EQ(run.Report["logFile"], logFile);
  EXPECT_EQ(run.Report["journal"], journal);
  // Only the one write left without an answer is listed, starting with its method's name.
  ASSERT_EQ(run.Report["leftUndone"].size(), 1u);
  EXPECT_EQ(run.Report["leftUndone"][0].get<std::string>().rfind("RpcPop3Accounts.New", 0), 0u);
  const json& phases = run.Report["phases"];
  // Exactly two phases: the first finished, and the second was cut off during its write.
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases.front()["name"], "user account");
  EXPECT_EQ(phases.front()["ended"], "finished");
  EXPECT_EQ(phases.back()["name"], "pop3 account");
  EXPECT_EQ(phases.back()["ended"], "interrupted");
  EXPECT_EQ(phases.back()["completed"], false);
  // The log as far as it came, and its mark.
  ASSERT_FALSE(run.Log.empty());
  EXPECT_EQ(run.Log.front(), Banner("Begin migration process"));
  // The log ends with the cut-short banner instead of the end banner.
  EXPECT_EQ(run.Log.back(), Banner("Migration process cut short"));
  EXPECT_TRUE(run.LeftInTemp.empty());

  // --status reads the journal and tells how its last run ended and that it is unfinished.
  const Outcome status =
      Migrate({}, {"--journal", journal, "--status"}, {}, nullptr, Files{"LogFile.txt", ""});
  EXPECT_NE(status.Result.Out.find("ended at once (second Ctrl+C)"), std::string::npos)
      << status.Result.Out;
  EXPECT_NE(status.Result.Out.find("State: unfinished"), std::string::npos);

  // The write left without an answer is sent again: the only record that may now be twice on
  // the server, and the report and the summary say which.
  const Outcome resumed = Migrate({}, {"--journal", journal, "--resume"});
  // Records in doubt give status 3, like record errors, with a result of their own.
  EXPECT_EQ(resumed.Result.ExitCode, 3) << resumed.Result.Out << resumed.Result.Err;
  EXPECT_EQ(resumed.Report["result"], "completed with records in doubt");
  const json& pop3 = *Phase(resumed.Report, "pop3 account");
  EXPECT_EQ(pop3["inDoubt"], 1);
  ASSERT_EQ(pop3["inDoubtRecords"].size(), 1u);
  // The record named in the report has to be the one the summary names under its phase.
  const std::string doubtful = pop3["inDoubtRecords"][0];
  EXPECT_NE(resumed.Result.Out.find("One record may exist twice on the server (may be "
                                    "duplicated)"),
            std::string::npos)
      << resumed.Result.Out;
  EXPECT_NE(resumed.Result.Out.find("  pop3 account: " + doubtful + "\n"), std::string::npos)
      << resumed.Result.Out;
  for (const json& p : resumed.Report["phases"]) {
    EXPECT_EQ(p["remaining"], 0) << p;
    EXPECT_EQ(p["failed"], 0) << p;
  }
  // The resent account may be on the server once or twice: for example, with a total of 4, 4 or 5
  // are allowed.
  const auto accounts = pop3["total"].get<size_t>();
  EXPECT_GE(Count(resumed.Dump, "Pop3Accounts"), accounts);
  EXPECT_LE(Count(resumed.Dump, "Pop3Accounts"), accounts + 1);
  const auto agents =
      static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0"));
  // Each user exists once, since the user account phase had finished before the cut.
  EXPECT_EQ(Count(resumed.Dump, "Users"), agents + 1);
  sharedSim_ = nullptr;
}

// The language: the locale's file, else English; --lang wins. The log stays as the engine
// writes it.
TEST_F(MigrateCli, TheLanguageFollowsTheLocaleOrLang) {
  // Locale is the environment for the run, Args its options, and German whether the German texts
  // are expected.
  struct Case {
    TEnv Locale;
    std::vector<std::string> Args;
    bool German;
  };
  // LC_ALL beats LANG; LC_MESSAGES with de_AT still picks German; a language without a file falls
  // back to English; --lang beats the locale in both of its forms.
  const std::vector<Case> cases = {
      {{{"LANG", "de_DE.UTF-8"}}, {}, true},
      {{{"LANG", "en_GB.UTF-8"}}, {}, false},
      {{{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, {}, true},
      {{{"LC_MESSAGES", "de_AT.UTF-8"}}, {}, true},
      {{{"LANG", "fr_FR.UTF-8"}}, {}, false},  // no French file: English
      {{}, {}, false},
      {{{"LANG", "de_DE.UTF-8"}}, {"--lang", "en"}, false},
      {{{"LANG", "en_US.UTF-8"}}, {"--lang=de"}, true},
  };
  for (const Case& c : cases) {
    // The first variable's value names the case; the values are optional, so value() reads them.
    SCOPED_TRACE(c.Locale.empty() ? "no locale" : c.Locale.begin()->second.value());
    // The last option tells the two --lang cases apart.
    SCOPED_TRACE(c.Args.empty() ? "" : c.Args.back());
    const Outcome run = Migrate({}, c.Args, c.Locale);
    ASSERT_EQ(run.Result.ExitCode, 0) << run.Result.Out << run.Result.Err;
    const std::vector<std::string> said =
        c.German ? std::vector<std::string>{"Teste die Quelldatenbank",
                                            "Die Verbindung zum Server wurde erfolgreich",
                                            "Migration läuft (Labels als Themen",
                                            "Benutzerkonten: ",
                                            "Quelle",
                                            "gesamt",
                                            "Alle Datensätze in",
                                            "Protokoll: ",
                                            "Bericht: "}
                 : std::vector<std::string>{"Testing the source database",
                                            "The connection to the server was tested",
                                            "Migrating (labels as topics",
                                            "user account: ",
                                            "Source",
                                            "total",
                                            "All records migrated in",
                                            "Log: ",
                                            "Report: "};
    for (const std::string& text : said)
      EXPECT_NE(run.Result.Out.find(text), std::string::npos) << text << "\n" << run.Result.Out;
    // The log is the engine's, in English whatever the language.
    ASSERT_GT(run.Log.size(), 3u);
    // In the log the third line is the user account phase's banner and the fourth its first
    // record, both in English in every case.
    EXPECT_EQ(run.Log[2], Banner("Begin user account migration process"));
    EXPECT_EQ(run.Log[3].rfind("Converting user account \"", 0), 0u) << run.Log[3];
  }
}

// What comes before any work: the report can be written (else nothing is tried), the log has a
// place (else it moves to the user's data folder, said on a line of its own), --lang is known.
TEST_F(MigrateCli, FilesAndLanguageAreCheckedBeforeAnyWork) {
  // Outputs gives the log and report paths; Exit, Err, Result and Log are what each case expects.
  struct Case {
    const char* Name;
    Files Outputs;
    std::vector<std::string> Args;
    TEnv Env;
    int Exit;
    std::vector<std::string> Err;  // each in stderr, "@" standing for the run's folder
    const char* Result;            // nullptr: no report can be written
    const char* Log;               // where the log is, "@" as above; nullptr: none
  };
  // Each "@" is replaced with the run's folder; for example "@/tmp" becomes run.Work + "/tmp".
  const std::vector<Case> cases = {
      {"a report in a missing folder",
       {"LogFile.txt", "missing/report.json"},
       {},
       {},
       2,
       {"Cannot write the report \"@/missing/report.json\": No such file or directory."},
       nullptr,
       nullptr},
      {"a report where a folder is",
       {"LogFile.txt", "tmp"},
       {},
       {},
       2,
       {"Cannot write the report \"@/tmp\": Is a directory."},
       nullptr,
       nullptr},
      {"a log in a missing folder",
       {"missing/LogFile.txt", "report.json"},
       {},
       {},
       0,
       {"The log cannot be written to \"@/missing/LogFile.txt\" (No such file or directory); "
        "it goes to \"@/data/tickora-converter/LogFile.txt\" instead."},
       "completed",
       "@/data/tickora-converter/LogFile.txt"},
      {"no place for the log at all",
       {"missing/LogFile.txt", "report.json"},
       {},
       {{"XDG_DATA_HOME", "/dev/null"}},
       2,
       {"The log can be written neither to \"@/missing/LogFile.txt\" (No such file or "
        "directory) nor to \"/dev/null/tickora-converter/LogFile.txt\""},
       "usage error",
       nullptr},
      {"an unknown language",
       {},
       {"--lang", "xx"},
       {},
       2,
       {"--lang: no language file for \"xx\" (available: de (Deutsch), en (English))."},
       "usage error",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome run = Migrate({}, c.Args, c.Env, nullptr, c.Outputs);
    // Replaces "@" one at a time, searching again from the start after each replacement.
    const auto here = [&run](std::string text) {
      for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, run.Work);
      return text;
    };
    EXPECT_EQ(run.Result.ExitCode, c.Exit) << run.Result.Out << run.Result.Err;
    for (const std::string& text : c.Err)
      EXPECT_NE(run.Result.Err.find(here(text)), std::string::npos) << here(text) << "\n"
                                                                    << run.Result.Err;
    // When the report itself cannot be written, there is no report to check.
    if (c.Result) {
      ASSERT_TRUE(run.Report.is_object());
      EXPECT_EQ(run.Report["result"], c.Result);
    }
    // A log that moved keeps the run going, so the moved path is in the report and in stdout and
    // the log ends normally.
    if (c.Log) {
      EXPECT_EQ(run.Report["logFile"], here(c.Log));
      ASSERT_FALSE(run.Log.empty());
      EXPECT_EQ(run.Log.back(), Banner("End migration process"));
      EXPECT_NE(run.Result.Out.find("Log: " + here(c.Log)), std::string::npos);
    } else {
      // All other cases stop before any connection test.
      ExpectNothingMigrated(run);
      EXPECT_EQ(run.Result.Out.find("Testing"), std::string::npos) << run.Result.Out;
    }
  }
}

// A run that was killed left its work folder with decrypted files; the next start deletes it,
// before it even knows whether it can reach the servers.
TEST(MigrateCliStart, DeletesTheWorkFolderThatAKilledRunLeft) {
  // The folder's own temporary folder, given to the program as TMPDIR.
  TempFolder work("migrate_cli_start");
  const std::string root = work.File("tmp") + "/MERIDAN/";
  // The child exits at once and is reaped, so its pid belongs to no living process, like the pid
  // of a run that was killed.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  // A work folder named by that pid under TMPDIR/MERIDAN/, with a file in a subfolder and a lock
  // beside it, as a killed run would leave them.
  const std::string stale = root + std::to_string(ended);
  std::filesystem::create_directories(stale + "/sub");
  std::ofstream(stale + "/sub/decrypted.pdf") << "secret";
  std::ofstream(stale + ".lock") << "";

  // Source port 1 makes the source test fail fast, so the check shows the folder is deleted even
  // on a run that cannot reach its servers.
  MigrateProcess program(TICKORA_MIGRATE_PATH,
                         {"--source-port", "1", "--target-host", "127.0.0.1", "--target-user",
                          kMnUser, "--log", work.File("LogFile.txt")},
                         {{"TICKORA_SOURCE_PASSWORD", kDbPassword},
                          {"TICKORA_TARGET_PASSWORD", kMnPassword},
                          {"TMPDIR", work.File("tmp")}});
  const MigrateResult result = program.Wait(std::chrono::seconds(60));
  // Status 2 comes from the failed source test.
  EXPECT_EQ(result.ExitCode, 2) << result.Out << result.Err;  // the source test failed
  EXPECT_FALSE(std::filesystem::exists(stale));
  // Only the MERIDAN folder itself is left: the stale folder and the run's own folder and lock are
  // gone.
  EXPECT_TRUE(std::filesystem::is_empty(root)) << "its own folder and lock are gone too";
}

}  // namespace

#endif
