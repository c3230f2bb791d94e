// The command line of tickora-migrate: the same settings and options the wizard offers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rpc/client/vel_tlstrust.h"

struct TVelMigrateOptions {
  std::string SourceHost = "127.0.0.1";
  uint16_t SourcePort = 50033;
  std::string SourceDatabase = "zarkbase";
  std::string SourceUser = "sa";
  std::string TargetHost;
  uint16_t TargetPort = 9000;
  std::string TargetUser;
  bool UseEncryption = true;
  // --target-fingerprint or --target-ca; none given: the operator's settings file decides.
  std::optional<TVelTlsTrust> TargetTrust;
  bool LabelsAsTopics = true;
  bool Users = true;
  bool Signatures = true;
  bool TextBlocks = true;
  bool Accounts = true;
  // Empty: "LogFile.txt" in the program folder.
  std::string LogFile;
  // Empty: no report.
  std::string ReportFile;
  // --lang as given (the language is chosen before parsing, see vel_migratelang.h).
  std::string Language;
  // The run journal: empty JournalFile is the default file of the source and target pair.
  std::string JournalFile;
  bool Resume = false;
  bool Fresh = false;
  bool NoJournal = false;
  bool AcceptNewCertificate = false;
  // Print the journal's state and end, connecting nowhere.
  bool Status = false;
  // Rehearse the migration without writing to the server (and without a journal).
  bool DryRun = false;
  // Workers of the ticket phase.
  int32_t Parallel = 4;
  // Seconds a source statement may take; 0 waits for ever.
  int32_t SourceTimeout = 300;
  // Seconds an answer of the MERIDAN server may take; 0 waits for ever.
  int32_t TargetTimeout = 30;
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
  // What was given; on bad usage as much as could be read (the report file above all, so that
  // the refusal can still be reported there).
  TVelMigrateOptions Options;
  // Set when the program ends after parsing: 0 after --help, 2 on bad usage; Message is what
  // to print (to stdout for help, to stderr otherwise): the help, or every problem found, one a
  // line, and where to read more.
  std::optional<int> ExitCode;
  std::string Message;
  // On bad usage: each problem found, without the program's name.
  std::vector<std::string> Problems;
};

// The message for usage problems: each on a line of its own after the program's name, then
// where to read more.
std::string UsageMessage(const std::vector<std::string>& problems);

// Reads the command line. Beyond what the parser finds, every problem is collected: missing
// required options (all of them), empty values, ports and counts that are no number or out of
// range, an unknown --labels value, options that exclude each other, and words that are no
// option. With --status only the journal's place is needed (--journal, or --target-host for the
// default file). Texts come from the loaded language.
TVelMigrateArgs ParseMigrateArgs(int argc, const char* const* argv);
