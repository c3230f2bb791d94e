// The run journal as tickora-migrate uses it: where it is, what it shows (--status, and when a
// run finds one), and the journal a run records into as --resume, --fresh and --no-journal
// choose it. What may be continued is the engine's decision (vel_journalchoice.h); this says it
// to the operator. Texts are UTF-8.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/vel_migratereport.h"
#include "engine/vel_journal.h"

struct TVelMigrateOptions;

// The journal's file: --journal, else the default file of the source and target pair.
std::string MigrateJournalFile(const TVelMigrateOptions& o);

// What a journal shows, one line each: the last run (when it began and ended, how it ended)
// and per phase the records in the source, migrated, failed, in doubt and remaining. full adds
// both ends, the options and every run (for --status).
std::vector<std::string> DescribeJournal(const TVelJournalSummary& summary, bool full);

// --status: prints the state of the journal in fileName to out; returns 0, or 2 when there is
// none or it cannot be read (said on err). Connects nowhere and changes nothing.
int PrintJournalStatus(const std::string& fileName, std::FILE* out, std::FILE* err);

// A journal that keeps the run from beginning: the report's stage and what to print.
struct TVelJournalStop {
  TVelMigrateStage Stage = TVelMigrateStage::JournalRefused;
  std::string Message;
};

// Before any work: a journal at fileName that neither --resume nor --fresh settles (found), or
// that cannot be read and is not to be set aside. None when the run may go on, and always with
// --no-journal and --dry-run.
std::optional<TVelJournalStop> CheckJournalBeforeRun(const TVelMigrateOptions& o,
                                                     const std::string& fileName);

// The journal of a run, decided after the connection tests: the identity needs both ends.
struct TVelRunJournal {
  std::unique_ptr<TVelJournal> Journal;
  // Where --fresh put the earlier journal.
  std::string SetAside;
  // What to tell the operator about it (the file, new or continued, or set aside).
  std::string Note;
  // Set when the run must not begin; then Journal is none and the file is as it was.
  std::optional<TVelJournalStop> Stop;
};

// Opens, creates or sets aside the journal at fileName for the ends of identity (Windows-1252
// texts, as the engine keeps them): one of other ends is refused, a changed certificate is taken
// only with --accept-new-certificate.
TVelRunJournal OpenMigrateJournal(const TVelMigrateOptions& o, const std::string& fileName,
                                  const TVelJournalIdentity& identity);
