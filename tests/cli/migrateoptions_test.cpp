#include "cli/vel_migrateoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TVelMigrateArgs Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "tickora-migrate");
  std::vector<const char*> argv;
  for (const auto& a : args)
    argv.push_back(a.c_str());
  return ParseMigrateArgs(static_cast<int>(argv.size()), argv.data());
}

const std::vector<std::string> kRequired = {"--target-host", "mn.example", "--target-user",
                                            "admin"};

TEST(MigrateOptions, DefaultsAreTheWizardsDefaults) {
  const TVelMigrateArgs args = Parse(kRequired);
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
  EXPECT_EQ(o.LogFile, "");
  EXPECT_EQ(o.ReportFile, "");
}

struct FlagCase {
  std::vector<std::string> Args;
  std::function<bool(const TVelMigrateOptions&)> Holds;
};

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
  };
  for (const FlagCase& c : cases) {
    std::vector<std::string> args = kRequired;
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TVelMigrateArgs parsed = Parse(args);
    ASSERT_FALSE(parsed.ExitCode) << c.Args[0] << ": " << parsed.Message;
    EXPECT_TRUE(c.Holds(parsed.Options)) << c.Args[0];
  }
}

TEST(MigrateOptions, BadUsageEndsWithStatusTwoAndSaysWhy) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--target-user", "admin"}, "--target-host"},
      {{"--target-host", "mn"}, "--target-user"},
      {{"--target-host", "mn", "--target-user", "a", "--labels", "folders"}, "--labels"},
      {{"--target-host", "mn", "--target-user", "a", "--source-port", "0"}, "--source-port"},
      {{"--target-host", "mn", "--target-user", "a", "--target-port", "65536"}, "--target-port"},
      {{"--target-host", "mn", "--target-user", "a", "--target-port", "x"}, "--target-port"},
      // Passwords never come from the command line.
      {{"--target-host", "mn", "--target-user", "a", "--target-password", "pw"}, "password"},
      {{"--target-host", "mn", "--target-user", "a", "extra"}, "extra"},
  };
  for (const auto& [args, mentioned] : cases) {
    const TVelMigrateArgs parsed = Parse(args);
    ASSERT_TRUE(parsed.ExitCode) << mentioned;
    EXPECT_EQ(*parsed.ExitCode, meUsageOrTest) << mentioned;
    EXPECT_NE(parsed.Message.find(mentioned), std::string::npos) << parsed.Message;
  }
}

TEST(MigrateOptions, HelpExplainsPasswordsAndExitStatus) {
  const TVelMigrateArgs parsed = Parse({"--help"});
  ASSERT_TRUE(parsed.ExitCode);
  EXPECT_EQ(*parsed.ExitCode, 0);
  for (const char* text :
       {"TICKORA_SOURCE_PASSWORD", "TICKORA_TARGET_PASSWORD", "--no-encryption", "--labels",
        "--no-users", "--no-signatures", "--no-textblocks", "--no-accounts", "--report", "--log",
        "Ctrl+C", "130", "  3 ", "  2 ", "  1 ", "  0 "})
    EXPECT_NE(parsed.Message.find(text), std::string::npos) << text;
}

// The version the operator sees is the project's, set in CMakeLists.txt; no usage is needed.
TEST(MigrateOptions, VersionIsTheProjectVersion) {
  const TVelMigrateArgs parsed = Parse({"--version"});
  ASSERT_TRUE(parsed.ExitCode);
  EXPECT_EQ(*parsed.ExitCode, 0);
  EXPECT_EQ(parsed.Message, "tickora-migrate " TICKORA_PROJECT_VERSION_TEXT "\n");
  EXPECT_NE(Parse({"--help"}).Message.find("--version"), std::string::npos);
}

}  // namespace
