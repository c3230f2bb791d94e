// How a front end picks the journal of a run: the file of the source and target pair, what an
// earlier run left in it, and opening it to continue or setting it aside to start anew. Nothing
// is ever deleted; a journal that belongs to other ends is refused before anything is written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/vel_journal.h"

enum class TVelJournalMode {
  // Continue the journal of the pair when there is one, else start one.
  Continue,
  // Set the existing journal aside (kept under a dated name) and start a new one.
  Fresh,
};

// What is at the journal's place before a run.
struct TVelJournalFound {
  std::string FileName;
  bool Exists = false;
  // Set when the file is there but cannot be read; Summary is then empty.
  std::string Error;
  TVelJournalSummary Summary;

  // A journal whose last real run did not finish (stopped, failed, interrupted, cut short).
  bool Unfinished() const { return Exists && Error.empty() && !Summary.Finished(); }
};

TVelJournalFound FindJournal(const std::string& fileName);

// The ends of the journal differ from the ends of the run.
class EVelJournalMismatch : public EVelJournalError {
 public:
  EVelJournalMismatch(const std::string& fileName,
                      std::vector<TVelIdentityDifference> differences);
  const std::vector<TVelIdentityDifference>& Differences() const { return differences_; }
  // True when the certificate is all that differs.
  bool OnlyCertificate() const;

 private:
  std::vector<TVelIdentityDifference> differences_;
};

// The journal for a run against the ends of identity. Continue: opens the file (or creates it
// when there is none) and refuses one of other ends with EVelJournalMismatch; a changed
// certificate is accepted, and recorded, only with acceptCertificate. Fresh: sets an existing
// file aside (its new name in setAside) and creates a new one. Anything unreadable raises
// EVelJournalError and leaves the file as it was.
std::unique_ptr<TVelJournal> OpenJournalForRun(const std::string& fileName, TVelJournalMode mode,
                                               const TVelJournalIdentity& identity,
                                               bool acceptCertificate,
                                               std::string* setAside = nullptr);
