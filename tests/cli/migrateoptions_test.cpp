/*
 * Tests the migration tool's command-line parser through ParseMigrateArgs. Each test builds an
 * argument list, parses it and checks the returned TVelMigrateArgs. In that result, ExitCode stays
 * empty when the run may go on; otherwise it holds the status to end with, next to Message (help,
 * version or error text), Problems and the filled Options. Most cases prepend kRequired so that
 * only the option under test can fail. A ShippedLanguage object picks the message language for its
 * scope, so the tests that match texts create one before they parse. Usage errors are expected to
 * report every problem at once and end with meUsageOrTest, while --help and --version end with
 * zero.
 */
#include "cli/vel_migrateoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/migrate_language.h"

namespace {

// Prepends a program name as argv[0], as a real command line has one, and points argv into the
// strings of args; args is taken by value, so those pointers stay valid for the whole call.
TVelMigrateArgs Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tickora-migrate");
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  return ParseMigrateArgs(static_cast<int>(argv.size()), argv.data());
}

// The two options every full run needs; cases append their own flags after these, so a later
// --target-host other overrides the value here.
const std::vector<std::string> kRequired = {"--target-host", "mn.example", "--target-user",
                                            "admin"};

// Only the required options given, so every other field must hold its default; TargetTimeout is
// not checked here, while the help advertises 30 for it.
TEST(MigrateOptions, DefaultsAreTheWizardsDefaults) {
  const TVelMigrateArgs args = Parse(kRequired);
  // An empty ExitCode means parsing succeeded; the message is streamed only to explain a failure.
  ASSERT_FALSE(args.ExitCode) << args.Message;
  const TVelMigrateOptions& o = args.Options;
  EXPECT_EQ(o.SourceHost, "127.0.0.1");
  EXPECT_EQ(o.SourcePort, 50033);
  EXPECT_EQ(o.SourceDatabase, "zarkbase");
  EXPECT_EQ(o.SourceUser, "sa");
  EXPECT_EQ(o.TargetHost, "mn.example");
  EXPECT_EQ(o.TargetPort, 9000);
  EXPECT_EQ(o.TargetUser, "admin");
  EXPECT_TRUE(o.UseEncryption);
  EXPECT_TRUE(o.LabelsAsTopics);
  EXPECT_TRUE(o.Users && o.Signatures && o.TextBlocks && o.Accounts);
  // Log and report paths stay empty unless given on the command line.
  EXPECT_EQ(o.LogFile, "");
  EXPECT_EQ(o.ReportFile, "");
  // A journal at its default place, continued only when asked; the pool's four connections.
  EXPECT_EQ(o.JournalFile, "");
  // None of the journal and run-mode switches is on unless given.
  EXPECT_FALSE(o.Resume || o.Fresh || o.NoJournal || o.AcceptNewCertificate || o.Status ||
               o.DryRun);
  // These match the N=4 and SECONDS=300 that the help test expects to find.
  EXPECT_EQ(o.Parallel, 4);
  EXPECT_EQ(o.SourceTimeout, 300);
}

// One table row: arguments appended after kRequired and a predicate that must hold on the parsed
// options; the lambdas take auto&, so each accepts TVelMigrateOptions without naming it.
struct FlagCase {
  std::vector<std::string> Args;
  std::function<bool(const TVelMigrateOptions&)> Holds;
};

// Each flag is tried on its own; each --no-* check confirms that only its own toggle flips, and
// 00080 shows that leading zeros are read as decimal 80.
TEST(MigrateOptions, EachFlagSetsItsOption) {
  const std::vector<FlagCase> cases = {
      {{"--source-host", "db.local"}, [](auto& o) { return o.SourceHost == "db.local"; }},
      {{"--source-port", "1433"}, [](auto& o) { return o.SourcePort == 1433; }},
      {{"--source-database", "zrk2"}, [](auto& o) { return o.SourceDatabase == "zrk2"; }},
      {{"--source-user", "reader"}, [](auto& o) { return o.SourceUser == "reader"; }},
      {{"--target-port", "65535"}, [](auto& o) { return o.TargetPort == 65535; }},
      {{"--no-encryption"}, [](auto& o) { return !o.UseEncryption; }},
      {{"--labels", "groups"}, [](auto& o) { return !o.LabelsAsTopics; }},
      {{"--labels", "topics"}, [](auto& o) { return o.LabelsAsTopics; }},
      {{"--no-users"},
       [](auto& o) { return !o.Users && o.Signatures && o.TextBlocks && o.Accounts; }},
      {{"--no-signatures"},
       [](auto& o) { return o.Users && !o.Signatures && o.TextBlocks && o.Accounts; }},
      {{"--no-textblocks"},
       [](auto& o) { return o.Users && o.Signatures && !o.TextBlocks && o.Accounts; }},
      {{"--no-accounts"},
       [](auto& o) { return o.Users && o.Signatures && o.TextBlocks && !o.Accounts; }},
      {{"--log", "/var/log/zrk.txt"}, [](auto& o) { return o.LogFile == "/var/log/zrk.txt"; }},
      {{"--report", "r.json"}, [](auto& o) { return o.ReportFile == "r.json"; }},
      {{"--lang", "de"}, [](auto& o) { return o.Language == "de"; }},
      {{"--journal", "run.journal"}, [](auto& o) { return o.JournalFile == "run.journal"; }},
      {{"--resume"}, [](auto& o) { return o.Resume && !o.Fresh; }},
      {{"--fresh"}, [](auto& o) { return o.Fresh && !o.Resume; }},
      {{"--no-journal"}, [](auto& o) { return o.NoJournal; }},
      {{"--resume", "--accept-new-certificate"},
       [](auto& o) { return o.Resume && o.AcceptNewCertificate; }},
      {{"--dry-run"}, [](auto& o) { return o.DryRun && !o.NoJournal; }},
      {{"--status"}, [](auto& o) { return o.Status; }},
      {{"--parallel", "1"}, [](auto& o) { return o.Parallel == 1; }},
      {{"--parallel", "16"}, [](auto& o) { return o.Parallel == 16; }},
      {{"--source-timeout", "0"}, [](auto& o) { return o.SourceTimeout == 0; }},
      {{"--source-timeout", "86400"}, [](auto& o) { return o.SourceTimeout == 86400; }},
      {{"--target-timeout", "0"}, [](auto& o) { return o.TargetTimeout == 0; }},
      {{"--target-timeout", "2"}, [](auto& o) { return o.TargetTimeout == 2; }},
      // Given twice, the last value counts: a script can override what it sets.
      {{"--target-host", "other"}, [](auto& o) { return o.TargetHost == "other"; }},
      {{"--source-port", "00080"}, [](auto& o) { return o.SourcePort == 80; }},
  };
  // Each case parses kRequired plus its own flags separately, so cases cannot affect each other;
  // the first flag names the failing case in the output.
  for (const FlagCase& c : cases) {
    std::vector<std::string> args = kRequired;
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TVelMigrateArgs parsed = Parse(args);
    ASSERT_FALSE(parsed.ExitCode) << c.Args[0] << ": " << parsed.Message;
    EXPECT_TRUE(c.Holds(parsed.Options)) << c.Args[0];
  }
}

// The certificate check of the target: none given leaves it to the settings file.
TEST(MigrateOptions, TargetTrustOptions) {
  // English is selected so the expected error fragments below match.
  ShippedLanguage english("en");
  // 64 hex digits as typed; the parser is expected to store them as 32 upper-case pairs joined by
  // colons, which is what normal spells out.
  const std::string print(64, 'c');
  const std::string normal =
      "CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:CC:"
      "CC:CC";
  EXPECT_FALSE(Parse(kRequired).Options.TargetTrust);
  struct Case {
    std::vector<std::string> Args;
    std::optional<TVelTlsTrust> Trust;  // nullopt: bad usage
    // A fragment the error message must contain, checked only for refused cases; nullptr where
    // parsing must succeed.
    const char* Said;
  };
  // Both --target-ca forms are accepted, the word system and an existing file path, and each is
  // stored as given; a path that does not exist is refused. Fingerprint and CA are refused
  // together, and either one is refused together with --no-encryption.
  const Case cases[] = {
      {{"--target-fingerprint", print}, TVelTlsTrust::Pinned(normal), nullptr},
      {{"--target-ca", "system"}, TVelTlsTrust::Authority("system"), nullptr},
      {{"--target-ca", "/proc/self/status"}, TVelTlsTrust::Authority("/proc/self/status"), nullptr},
      {{"--target-fingerprint", "AB:CD"}, std::nullopt, "is no SHA-256 fingerprint"},
      {{"--target-ca", "/no/such/ca.pem"}, std::nullopt, "--target-ca"},
      {{"--target-fingerprint", print, "--target-ca", "system"}, std::nullopt, "excludes"},
      {{"--no-encryption", "--target-fingerprint", print}, std::nullopt, "excludes"},
      {{"--no-encryption", "--target-ca", "system"}, std::nullopt, "excludes"},
  };
  for (const Case& c : cases) {
    // Labels the case by its first flag and value, so a failing expectation shows which case it
    // was.
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    std::vector<std::string> args = kRequired;
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TVelMigrateArgs parsed = Parse(args);
    // A present Trust means success with exactly that trust; an empty one means a usage error
    // whose message contains Said.
    if (c.Trust) {
      ASSERT_FALSE(parsed.ExitCode) << parsed.Message;
      EXPECT_EQ(parsed.Options.TargetTrust, c.Trust);
    } else {
      ASSERT_TRUE(parsed.ExitCode);
      EXPECT_EQ(*parsed.ExitCode, meUsageOrTest);
      EXPECT_NE(parsed.Message.find(c.Said), std::string::npos) << parsed.Message;
    }
  }
  // The help's words, wherever the wrapping broke its lines.
  const std::string help = std::regex_replace(Parse({"--help"}).Message, std::regex("\\s+"), " ");
  for (const char* text : {"--target-fingerprint SHA256 ", "--target-ca FILE|system ", "trust.conf",
                           "fingerprint=", "tickora-aes.key", "/etc/tickora-converter/", "UTF-8",
                           "Windows-1252", "not valid UTF-8 is taken as bytes"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

// Every refused command line must end with meUsageOrTest, report exactly the expected number of
// problems, contain each expected text, never echo the password value pw and point to --help.
TEST(MigrateOptions, BadUsageEndsWithStatusTwoAndSaysWhy) {
  ShippedLanguage english("en");
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Said;  // each in the message
    // How many separate problems the parser reports: all missing options together count as one,
    // and each password flag case counts two.
    size_t Problems;
  };
  const std::vector<std::string> r = kRequired;
  // Prepends the required options to a case's own arguments; more is a by-value copy, so the
  // insert changes only it.
  const auto with = [&r](std::vector<std::string> more) {
    more.insert(more.begin(), r.begin(), r.end());
    return more;
  };
  // Worked edges: 99999999999999999999 overflows any integer yet is reported as not a port number
  // rather than not a number; -1 and -5 count as not a number, so signs are refused; a value of
  // only a blank is refused like an empty one.
  const std::vector<Case> cases = {
      // Every missing required option, not only the first.
      {{}, {"Missing: --target-host, --target-user."}, 1},
      {{"--target-user", "admin"}, {"Missing: --target-host."}, 1},
      {{"--target-host", "mn"}, {"Missing: --target-user."}, 1},
      {with({"--labels", "folders"}), {"--labels: \"folders\" is neither topics nor groups."}, 1},
      {with({"--source-port", "0"}), {"--source-port: 0 is not a port number"}, 1},
      {with({"--target-port", "65536"}), {"--target-port: 65536 is not a port number"}, 1},
      {with({"--target-port", "99999999999999999999"}), {"is not a port number"}, 1},
      {with({"--target-port", "x"}), {"--target-port: \"x\" is not a number."}, 1},
      {with({"--target-port", "90o0"}), {"--target-port: \"90o0\" is not a number."}, 1},
      {with({"--source-port", "-1"}), {"--source-port: \"-1\" is not a number."}, 1},
      // Several problems at once, each on its own line.
      {{"--target-port", "x", "--source-host", ""},
       {"Missing: --target-host, --target-user.", "--source-host is empty",
        "--target-port: \"x\" is not a number."},
       3},
      // Empty values are refused, not taken for the local machine or an empty login.
      {{"--target-host", "", "--target-user", " "},
       {"--target-host is empty: give a value.", "--target-user is empty: give a value."},
       2},
      {with({"--source-user", ""}), {"--source-user is empty"}, 1},
      // Passwords never come from the command line, and the one given is not repeated.
      {with({"--target-password", "pw"}),
       {"Not understood: --target-password", "TICKORA_TARGET_PASSWORD"},
       2},
      {with({"--source-password=pw"}), {"Not understood: --source-password"}, 2},
      {with({"extra", "--what"}), {"Not understood: extra, --what"}, 1},
      {with({"--report"}), {"--report needs a value."}, 1},
      {with({"--parallel", "0"}), {"--parallel: 0 is not between 1 and 16."}, 1},
      {with({"--parallel", "17"}), {"--parallel: 17 is not between 1 and 16."}, 1},
      {with({"--parallel", "four"}), {"--parallel: \"four\" is not a number."}, 1},
      {with({"--source-timeout", "-5"}), {"--source-timeout: \"-5\" is not a number."}, 1},
      {with({"--source-timeout", "86401"}),
       {"--source-timeout: 86401 is not between 0 and 86400."},
       1},
      {with({"--target-timeout", "86401"}),
       {"--target-timeout: 86401 is not between 0 and 86400."},
       1},
      {with({"--journal", " "}), {"--journal is empty: give a value."}, 1},
      // Ways of using the journal that cannot both be meant.
      {with({"--resume", "--fresh"}), {"--resume and --fresh exclude each other."}, 1},
      {with({"--no-journal", "--resume", "--journal", "j"}),
       {"--no-journal and --resume exclude each other.",
        "--no-journal and --journal exclude each other."},
       2},
      {with({"--dry-run", "--resume"}), {"--dry-run and --resume exclude each other."}, 1},
      {with({"--dry-run", "--accept-new-certificate"}),
       {"--dry-run and --accept-new-certificate exclude each other."},
       1},
      {with({"--status", "--fresh", "--report", "r.json"}),
       {"--status and --fresh exclude each other.", "--status and --report exclude each other."},
       2},
      // --status needs only the journal's place.
      {{"--status"}, {"Missing: --target-host."}, 1},
  };
  // Cases pass their arguments as they stand, without kRequired, so missing-option cases can be
  // written; the first expected text names the case in failures.
  for (const Case& c : cases) {
    const TVelMigrateArgs parsed = Parse(c.Args);
    const std::string where = c.Said.front();
    ASSERT_TRUE(parsed.ExitCode) << where;
    EXPECT_EQ(*parsed.ExitCode, meUsageOrTest) << where;
    EXPECT_EQ(parsed.Problems.size(), c.Problems) << parsed.Message;
    for (const std::string& said : c.Said)
      EXPECT_NE(parsed.Message.find(said), std::string::npos) << said << "\n" << parsed.Message;
    // The value pw must appear nowhere in the message, whether it was given as a separate argument
    // or after =.
    EXPECT_EQ(parsed.Message.find("pw"), std::string::npos) << parsed.Message;
    // Every usage error includes a pointer to the help.
    EXPECT_NE(parsed.Message.find("Run with --help"), std::string::npos) << parsed.Message;
  }
}

// --status reads a journal and needs nothing else: the file, or the target for the default one.
TEST(MigrateOptions, StatusNeedsOnlyTheJournalsPlace) {
  // Both forms parse without error, and neither gives a target user, which a full run would
  // require.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--status", "--journal", "run.journal"}, {"--status", "--target-host", "mn"}}) {
    const TVelMigrateArgs parsed = Parse(args);
    ASSERT_FALSE(parsed.ExitCode) << parsed.Message;
    EXPECT_TRUE(parsed.Options.Status);
  }
}

// The report path is known even when the rest is refused, so that the refusal can be reported.
TEST(MigrateOptions, TheReportPathSurvivesBadUsage) {
  // The third case has no target at all and gives its path in the = form; the second leaves
  // --labels without a value. The path must be kept in each case.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--report", "r.json", "--target-port", "x"},
                                             {"--report", "r.json", "--labels"},
                                             {"--report=r.json"}}) {
    const TVelMigrateArgs parsed = Parse(args);
    ASSERT_TRUE(parsed.ExitCode) << args.back();
    EXPECT_EQ(parsed.Options.ReportFile, "r.json") << args.back();
  }
}

// Inside the block German is active for both errors and help; the English object afterwards
// switches back, as the help's heading shows.
TEST(MigrateOptions, MessagesFollowTheLanguage) {
  {
    ShippedLanguage german("de");
    const TVelMigrateArgs parsed = Parse({"--target-port", "x"});
    EXPECT_NE(parsed.Message.find("Es fehlt: --target-host, --target-user."), std::string::npos)
        << parsed.Message;
    EXPECT_NE(parsed.Message.find("ist keine Zahl"), std::string::npos) << parsed.Message;
    EXPECT_NE(Parse({"--help"}).Message.find("Exit-Status:"), std::string::npos);
  }
  ShippedLanguage english("en");
  EXPECT_NE(Parse({"--help"}).Message.find("Exit status:"), std::string::npos);
}

// The help ends with status zero and must mention each option, both password variables and the
// exit statuses, which it lists as numbers indented by two spaces and followed by a space.
TEST(MigrateOptions, HelpExplainsPasswordsAndExitStatus) {
  ShippedLanguage english("en");
  const TVelMigrateArgs parsed = Parse({"--help"});
  ASSERT_TRUE(parsed.ExitCode);
  EXPECT_EQ(*parsed.ExitCode, 0);
  for (const char* text : {"TICKORA_SOURCE_PASSWORD",
                           "TICKORA_TARGET_PASSWORD",
                           "--no-encryption",
                           "--labels",
                           "--no-users",
                           "--no-signatures",
                           "--no-textblocks",
                           "--no-accounts",
                           "--report",
                           "--log",
                           "--lang",
                           "LC_MESSAGES",
                           "--journal",
                           "--resume",
                           "--fresh",
                           "--no-journal",
                           "--accept-new-certificate",
                           "--status",
                           "--dry-run",
                           "--parallel N=4",
                           "--source-timeout SECONDS=300",
                           "--target-timeout SECONDS=30",
                           "may be duplicated",
                           "journal found",
                           "journal refused",
                           "earlierErrors",
                           "inDoubtRecords",
                           "dryRunFindings",
                           "Ctrl+C",
                           "130",
                           "  3 ",
                           "  2 ",
                           "  1 ",
                           "  0 ",
                           "interrupted",
                           "usage error",
                           "connection test failed",
                           "\"ended\""})
    EXPECT_NE(parsed.Message.find(text), std::string::npos) << text;
  // Wrapped to the terminal's usual width.
  std::istringstream lines(parsed.Message);
  // size counts bytes, so a line holding multi-byte characters shows fewer than 80 columns at the
  // limit.
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(line.size(), 80u) << line;
}

// The version the operator sees is the project's, set in CMakeLists.txt; no usage is needed.
TEST(MigrateOptions, VersionIsTheProjectVersion) {
  // --version alone is enough: without the required target options it still ends with zero and
  // prints only the name and version on one line.
  const TVelMigrateArgs parsed = Parse({"--version"});
  ASSERT_TRUE(parsed.ExitCode);
  EXPECT_EQ(*parsed.ExitCode, 0);
  // TICKORA_PROJECT_VERSION_TEXT must expand to a string literal, so it joins the neighbouring
  // literals at compile time.
  EXPECT_EQ(parsed.Message, "tickora-migrate " TICKORA_PROJECT_VERSION_TEXT "\n");
  // The help also lists --version.
  EXPECT_NE(Parse({"--help"}).Message.find("--version"), std::string::npos);
}

}  // namespace
