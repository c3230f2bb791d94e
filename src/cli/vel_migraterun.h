// One run of tickora-migrate after the command line has been read: the two connection tests,
// the migration with its progress, the summary, the report and the exit status.
#pragma once

#include <string>

#include "cli/vel_migrateoptions.h"

class TVelConvertThread;
class TVelMigrateReportFile;
class TVelOperatorStop;
struct TVelJournalStop;
struct TVelMigrateOutcome;
struct TVelPassword;

struct TVelMigratePaths {
  // The program's folder and the per-process temporary folder, both ending with "/".
  std::string AppPath;
  std::string TempPath;
};

// options.LogFile is where the log goes (checked beforehand), options.JournalFile the journal
// (resolved; unused with --no-journal or --dry-run). Passwords are UTF-8 as typed;
// progress goes to stdout (a live line when it is a terminal), errors to stderr. Every outcome
// is written to the report. Returns the exit status.
int RunMigrate(const TVelMigrateOptions& options, const TVelPassword& sourcePassword,
               const TVelPassword& targetPassword, const TVelMigratePaths& paths,
               TVelOperatorStop& stop, TVelMigrateReportFile& report);

// Ends before any migration: writes outcome (its Stage, ExitCode and Error set) as the report,
// prints the error and where the report is, and returns the exit status.
int EndWithoutRun(TVelMigrateReportFile& report, const TVelMigrateOutcome& outcome);

// Ends before the migration because of the journal (found, or refused): the message on stderr
// and as the report's error. Returns the exit status.
int EndForJournal(TVelMigrateReportFile& report, const TVelJournalStop& stop);

// What a second Ctrl+C does before the program ends at once (the operator stop's last words):
// the log collected so far, marked as cut short, the report as it stands, marked "interrupted",
// and a final message that names what was under way and what was left undone (the writes in
// flight, an item left locked). running is the migration, or none before it starts and after it
// has ended; it may still be running, its workers too.
void SayLastWords(TVelMigrateReportFile& report, TVelConvertThread* running);
