// How the wizard picks the journal of a migration: it looks at what an earlier run between the
// same source and target left at the journal's place, asks the operator where there is a choice
// (continue an unfinished run, start anew, accept a renewed certificate, or cancel), and opens
// the journal. Nothing is sent to a server here, and no journal is ever deleted: one that is not
// continued is set aside under a dated name.
#pragma once

#include <memory>
#include <string>

#include "engine/vel_journal.h"

// The journal for a run against the ends of identity at fileName; none when the operator
// cancelled or the journal cannot be used (a box has said why), and then nothing has changed
// but a journal set aside at the operator's word.
std::unique_ptr<TVelJournal> ChooseJournal(const std::string& fileName,
                                           const TVelJournalIdentity& identity);

// How far the earlier runs of a journal came, one line per phase in the run's order ("Tickets:
// 20 von 300 übernommen, 1 fehlgeschlagen"), in the current language.
std::string JournalProgressText(const TVelJournalSummary& summary);
