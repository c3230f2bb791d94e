/*
 * Implements the run monitor that the run's threads write and the front end reads, with every
 * member holding the one mutex for its whole body so that no reader sees half an update. The phase
 * figures are a list of rows: BeginPhase appends one, and every later counting call changes only
 * the newest row, dropping its input when no row exists yet. Readers get copies of the status, log
 * and rows, never references into the guarded state.
 */
#include "engine/vel_convertmonitor.h"

void TVelConvertMonitor::SetStatus(std::string text) {
  std::lock_guard lock(lock_);
  status_ = std::move(text);
}

void TVelConvertMonitor::SetProgress(int32_t value) {
  std::lock_guard lock(lock_);
  progress_ = value;
}

std::string TVelConvertMonitor::Status() const {
  std::lock_guard lock(lock_);
  return status_;
}

int32_t TVelConvertMonitor::Progress() const {
  std::lock_guard lock(lock_);
  return progress_;
}

void TVelConvertMonitor::Log(std::string_view message) {
  std::lock_guard lock(lock_);
  log_.Add(message);
}

TVelConvertLog TVelConvertMonitor::LogCopy() const {
  std::lock_guard lock(lock_);
  return log_;
}

void TVelConvertMonitor::BeginPhase(const std::string& name) {
  std::lock_guard lock(lock_);
  TVelPhaseStats stats;
  stats.Name = name;
  phases_.push_back(std::move(stats));
}

void TVelConvertMonitor::SetTotal(int32_t total) {
  std::lock_guard lock(lock_);
  if (!phases_.empty()) phases_.back().Total = total;
}

// The record counts as skipped either way; a non-empty name also counts it as in doubt and lists
// it, so AddSkipped("x") raises Skipped and InDoubt by one each.
void TVelConvertMonitor::AddSkipped(const std::string& inDoubt) {
  std::lock_guard lock(lock_);
  if (phases_.empty()) return;
  TVelPhaseStats& stats = phases_.back();
  ++stats.Skipped;
  if (!inDoubt.empty()) {
    ++stats.InDoubt;
    stats.InDoubtRecords.push_back(inDoubt);
  }
}

// Handled always grows and exactly one of Succeeded or Failed grows with it, which keeps Handled
// equal to their sum; doubt and unfinished are counted on top of that, not instead.
void TVelConvertMonitor::CountRecord(bool succeeded, bool inDoubt, bool unfinished) {
  std::lock_guard lock(lock_);
  if (phases_.empty()) return;
  TVelPhaseStats& stats = phases_.back();
  ++stats.Handled;
  ++(succeeded ? stats.Succeeded : stats.Failed);
  if (inDoubt) ++stats.InDoubt;
  if (unfinished) ++stats.Unfinished;
}

// Adds lists only, no counts, so a handled record also needs CountRecord; an empty error leaves
// Errors unchanged.
void TVelConvertMonitor::NoteRecord(const std::string& record, const std::string& error,
                                    bool inDoubt) {
  std::lock_guard lock(lock_);
  if (phases_.empty()) return;
  TVelPhaseStats& stats = phases_.back();
  if (!error.empty()) stats.Errors.push_back(TVelRecordError{record, error});
  if (inDoubt) stats.InDoubtRecords.push_back(record);
}

void TVelConvertMonitor::AddEarlierErrors(std::vector<TVelRecordError> errors) {
  std::lock_guard lock(lock_);
  if (phases_.empty()) return;
  auto& target = phases_.back().EarlierErrors;
  target.insert(target.end(), std::make_move_iterator(errors.begin()),
                std::make_move_iterator(errors.end()));
}

void TVelConvertMonitor::AddInDoubtObject(const std::string& what) {
  std::lock_guard lock(lock_);
  if (!phases_.empty()) phases_.back().InDoubtRecords.push_back(what);
}

// Sets only the newest row, so a second call for the same row overwrites the first values.
void TVelConvertMonitor::EndPhase(bool completed, std::chrono::milliseconds duration) {
  std::lock_guard lock(lock_);
  if (phases_.empty()) return;
  phases_.back().Completed = completed;
  phases_.back().Duration = duration;
}

std::vector<TVelPhaseStats> TVelConvertMonitor::Phases() const {
  std::lock_guard lock(lock_);
  return phases_;
}

void TVelConvertMonitor::AddCreated() {
  std::lock_guard lock(lock_);
  ++created_;
}

int64_t TVelConvertMonitor::Created() const {
  std::lock_guard lock(lock_);
  return created_;
}

// An empty text removes the slot, so each worker shows at most one entry; InFlight lists the texts
// in ascending slot order because std::map keeps its keys sorted.
void TVelConvertMonitor::SetInFlight(int slot, std::string what) {
  std::lock_guard lock(lock_);
  if (what.empty()) {
    inFlight_.erase(slot);
  } else {
    inFlight_[slot] = std::move(what);
  }
}

std::vector<std::string> TVelConvertMonitor::InFlight() const {
  std::lock_guard lock(lock_);
  std::vector<std::string> texts;
  for (const auto& [slot, text] : inFlight_)
    texts.push_back(text);
  return texts;
}
