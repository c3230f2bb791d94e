// The command line of tickora-migrate: the same settings and options the wizard offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TVelMigrateOptions {
  std::string SourceHost = "127.0.0.1";
  uint16_t SourcePort = 50033;
  std::string SourceDatabase = "zarkbase";
  std::string SourceUser = "sa";
  std::string TargetHost;
  uint16_t TargetPort = 9000;
  std::string TargetUser;
  bool UseEncryption = true;
  bool LabelsAsTopics = true;
  bool Users = true;
  bool Signatures = true;
  bool TextBlocks = true;
  bool Accounts = true;
  // Empty: the default of ProgramFolders ("LogFile.txt" in the program folder, or in the user's
  // data folder for an installed program).
  std::string LogFile;
  // Empty: no report.
  std::string ReportFile;
};

// Exit status of tickora-migrate.
enum TVelMigrateExit : int {
  meAllMigrated = 0,
  meRunError = 1,
  meUsageOrTest = 2,
  meRecordErrors = 3,
  meStopped = 130,
};

struct TVelMigrateArgs {
  TVelMigrateOptions Options;
  // Set when the program ends after parsing: 0 after --help or --version, 2 on bad usage; Message
  // is what to print (to stdout for help, to stderr otherwise).
  std::optional<int> ExitCode;
  std::string Message;
};

TVelMigrateArgs ParseMigrateArgs(int argc, const char* const* argv);
