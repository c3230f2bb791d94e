/*
 * Picks the journal file a run uses and reports what an earlier run left there. FindJournal only
 * inspects the file: a file that cannot be read becomes an Error string, not an exception.
 * OpenJournalForRun either sets an existing file aside and creates a new one, or opens the file
 * and compares its stored identity with the run's. It raises EVelJournalMismatch, whose message
 * lists every difference. When the caller accepts the certificate and every difference is
 * confirmable, the journal is used after the new target fingerprint is written into it.
 */
#include "engine/vel_journalchoice.h"

#include <filesystem>

namespace {

std::string MismatchText(const std::string& fileName,
                         const std::vector<TVelIdentityDifference>& differences) {
  std::string text = "The journal \"" + fileName + "\" belongs to another migration:";
  for (const TVelIdentityDifference& d : differences)
    text += " the " + d.What + " was \"" + d.InJournal + "\" and is now \"" + d.Now + "\";";
  // Turns the trailing ';' of the last difference into '.'; with no differences it turns the colon
  // into the period instead.
  text.back() = '.';
  return text;
}

}  // namespace

EVelJournalMismatch::EVelJournalMismatch(const std::string& fileName,
                                         std::vector<TVelIdentityDifference> differences)
    : EVelJournalError(MismatchText(fileName, differences)),
      differences_(std::move(differences)) {}

bool EVelJournalMismatch::OnlyCertificate() const {
  for (const TVelIdentityDifference& d : differences_)
    if (!d.Confirmable) return false;
  // An empty list does not count as only the certificate, since there is nothing to accept.
  return !differences_.empty();
}

TVelJournalFound FindJournal(const std::string& fileName) {
  TVelJournalFound found;
  found.FileName = fileName;
  std::error_code error;
  // If the existence check itself fails (error set), the file is treated as absent.
  found.Exists = std::filesystem::exists(fileName, error);
  if (!found.Exists) return found;
  try {
    found.Summary = TVelJournal::Inspect(fileName);
  } catch (const std::exception& e) {
    found.Error = e.what();
  }
  return found;
}

std::unique_ptr<TVelJournal> OpenJournalForRun(const std::string& fileName, TVelJournalMode mode,
                                               const TVelJournalIdentity& identity,
                                               bool acceptCertificate, std::string* setAside) {
  std::error_code error;
  // As in FindJournal, a failed check counts as no file, so Continue then creates one.
  const bool exists = std::filesystem::exists(fileName, error);
  if (mode == TVelJournalMode::Fresh) {
    if (exists) {
      const std::string aside = SetJournalAside(fileName);
      if (setAside) *setAside = aside;
    }
    return TVelJournal::Create(fileName, identity);
  }
  if (!exists) return TVelJournal::Create(fileName, identity);
  auto journal = TVelJournal::Open(fileName);
  std::vector<TVelIdentityDifference> differences =
      IdentityDifferences(journal->Identity(), identity);
  if (!differences.empty()) {
    EVelJournalMismatch mismatch(fileName, std::move(differences));
    // The mismatch is built first so its full message is ready to throw. It is refused unless
    // every difference is confirmable and the caller accepted the certificate.
    if (!mismatch.OnlyCertificate() || !acceptCertificate) throw mismatch;
    journal->SetTargetFingerprint(identity.TargetFingerprint);
  }
  return journal;
}
