#include "cli/vel_migrateoptions.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "text/vel_utils.h"

namespace {

constexpr const char* kDescription =
    "tickora-migrate: copies a ZRK Tickora help desk (Microsoft SQL Server, read only) into a\n"
    "MERIDAN server, with the options of the wizard and without a window.\n"
    "\n"
    "It tests the source database (schema version 1.8, 1.9 or 1.10) and the MERIDAN server\n"
    "first and stops with their messages when either fails; then it migrates users, POP3/SMTP\n"
    "accounts, labels, text blocks, signatures and tickets, shows the progress and ends with a\n"
    "summary per phase and the path of the log.";

constexpr const char* kFooter =
    "Passwords are never taken from the command line:\n"
    "  TICKORA_SOURCE_PASSWORD  the source database user's password\n"
    "  TICKORA_TARGET_PASSWORD  the MERIDAN user's password\n"
    "When a variable is not set, the password is asked for on the terminal without echo; without\n"
    "a terminal that is an error.\n"
    "\n"
    "Ctrl+C stops the migration after the current record (the log is still written); a second\n"
    "Ctrl+C ends the program at once. SIGTERM counts as Ctrl+C.\n"
    "\n"
    "Exit status:\n"
    "  0    all records migrated\n"
    "  3    finished, but some records failed (see the summary, the log and --report)\n"
    "  1    the run ended with an error\n"
    "  2    bad usage, a missing password or a failed connection test\n"
    "  130  stopped by the operator";

}  // namespace

TVelMigrateArgs ParseMigrateArgs(int argc, const char* const* argv) {
  TVelMigrateArgs result;
  TVelMigrateOptions& o = result.Options;
  CLI::App app{kDescription, "tickora-migrate"};
  app.footer(kFooter);
  app.set_version_flag("--version", "tickora-migrate " + FileVersionText(false),
                       "show the version and exit");
  app.get_formatter()->column_width(36);
  std::string labels = "topics";
  bool noEncryption = false, noUsers = false, noSignatures = false, noTextBlocks = false,
       noAccounts = false;

  app.add_option("--source-host", o.SourceHost, "SQL Server host name or address")
      ->type_name("HOST")
      ->capture_default_str()
      ->group("Source database");
  app.add_option("--source-port", o.SourcePort, "SQL Server TCP/IP port")
      ->check(CLI::Range(1, 65535))
      ->type_name("PORT")
      ->capture_default_str()
      ->group("Source database");
  app.add_option("--source-database", o.SourceDatabase, "database name")
      ->type_name("NAME")
      ->capture_default_str()
      ->group("Source database");
  app.add_option("--source-user", o.SourceUser, "database user (not a ZRK login)")
      ->type_name("NAME")
      ->capture_default_str()
      ->group("Source database");
  app.add_option("--target-host", o.TargetHost, "MERIDAN server host name or address")
      ->type_name("HOST")
      ->required()
      ->group("MERIDAN server");
  app.add_option("--target-port", o.TargetPort, "RPCP port")
      ->check(CLI::Range(1, 65535))
      ->type_name("PORT")
      ->capture_default_str()
      ->group("MERIDAN server");
  app.add_option("--target-user", o.TargetUser,
                 "MERIDAN user allowed to create users, groups,\naccounts and items")
      ->type_name("NAME")
      ->required()
      ->group("MERIDAN server");
  app.add_flag("--no-encryption", noEncryption, "plain RPCP instead of TLS")
      ->group("MERIDAN server");
  app.add_option("--labels", labels,
                 "topics: one new group \"ZRK Tickora Import\", labels as its topics\n"
                 "(recommended); groups: labels as groups, keeping their hierarchy")
      ->check(CLI::IsMember({"topics", "groups"}))
      ->type_name("topics|groups")
      ->capture_default_str()
      ->group("What to migrate");
  app.add_flag("--no-users", noUsers, "do not migrate user accounts")->group("What to migrate");
  app.add_flag("--no-signatures", noSignatures, "do not migrate signatures")
      ->group("What to migrate");
  app.add_flag("--no-textblocks", noTextBlocks, "do not migrate text blocks")
      ->group("What to migrate");
  app.add_flag("--no-accounts", noAccounts, "do not migrate POP3/SMTP accounts")
      ->group("What to migrate");
  app.add_option("--log", o.LogFile,
                 "log file (default: LogFile.txt in the program folder;\nfor an installed "
                 "program in the user's data folder,\n~/.local/share/tickora-converter/)")
      ->type_name("FILE")
      ->group("Output");
  app.add_option("--report", o.ReportFile,
                 "write a JSON summary: per phase handled, succeeded,\nfailed and duration, the "
                 "error of each failed record,\nthe run's error")
      ->type_name("FILE")
      ->group("Output");

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    result.ExitCode = code == 0 ? meAllMigrated : meUsageOrTest;
    result.Message = code == 0 ? out.str() : err.str();
    return result;
  }
  o.UseEncryption = !noEncryption;
  o.LabelsAsTopics = labels == "topics";
  o.Users = !noUsers;
  o.Signatures = !noSignatures;
  o.TextBlocks = !noTextBlocks;
  o.Accounts = !noAccounts;
  return result;
}
