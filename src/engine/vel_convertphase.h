// What every phase of the migration shares: the frame (banners, status, the source connection,
// a client, clean-up) and the record loop (status, progress and one log line per source record,
// an error failing only its record), with the journal that lets a later run skip what is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/vel_convertrun.h"
#include "engine/vel_journal.h"

class TVelSourceConnection;
class TVelSourceQuery;

struct TVelPhaseInfo {
  // The banner word; also the phase's name in the figures and the journal.
  const char* Banner;
  const char* StatusKey;
  const char* StatusDefault;
};

// The writes of one source record. Each write is a named step: marked pending in the journal
// before it is sent and done with its result once the server answered; a step done before, in
// this run or an earlier one, is not sent again but answers with its result. A step an earlier
// run left pending was sent without an answer: it is sent again and the record is "in doubt".
class TVelRecordSteps {
 public:
  // record: the record in words; known: what the journal knows of it; slot: the worker, for the
  // writes in flight.
  TVelRecordSteps(TVelConvertRun& run, std::string phase, int64_t key, std::string record,
                  TVelJournalRecord known, int slot);

  // A write that creates an object and returns its ID.
  int32_t Create(const std::string& step, const std::string& what,
                 const std::function<int32_t()>& create);
  // what: the write in words, shown when the run is cut short while it waits. repeatable: the
  // write does no harm when done twice (unlocks, parent links), so a pending one is no doubt.
  int64_t Write(const std::string& step, const std::string& what,
                const std::function<int64_t()>& write, bool repeatable = false);
  // True when the step was done, in this run or an earlier one.
  bool Done(const std::string& step) const {
    return known_.Step(step).State == TVelStepState::Done;
  }
  // A value the record keeps across runs (its task number): the known one, else make()'s, kept.
  std::string Value(const std::string& step, const std::function<std::string()>& make);
  // True when a write had to be sent again after an earlier run lost its answer.
  bool InDoubt() const { return inDoubt_; }
  // A stop request ended the record's work before all of it was done: it succeeded as far as
  // it went, and a later run of the journal does the rest.
  void SetUnfinished() { unfinished_ = true; }
  bool Unfinished() const { return unfinished_; }
  int Slot() const { return slot_; }
  int64_t Key() const { return key_; }

 private:
  TVelConvertRun& run_;
  std::string phase_;
  int64_t key_;
  std::string record_;
  TVelJournalRecord known_;
  int slot_;
  bool inDoubt_ = false;
  bool unfinished_ = false;
};

// A source record as the loop shows it.
struct TVelRecordText {
  std::string Status;
  // The start of the log line ("Converting user account "x".....").
  std::string Log;
  // The record's key in the source, for the journal.
  int64_t Key = 0;
};

// How a record ended: the whole log line and the error (empty when it succeeded).
struct TVelRecordOutcome {
  // The record's log text, as the figures name it.
  std::string Record;
  std::string Line;
  std::string Error;
  bool InDoubt = false;
  // Succeeded as far as a stop request let it go.
  bool Unfinished = false;
  // Set when the source could not be reached again after the record: the phase must end.
  std::exception_ptr Lost;
};

class TVelConvertPhase {
 public:
  TVelConvertPhase(TVelConvertRun& run, const TVelPhaseInfo& info);
  virtual ~TVelConvertPhase() = default;
  TVelConvertPhase(const TVelConvertPhase&) = delete;
  TVelConvertPhase& operator=(const TVelConvertPhase&) = delete;

  // Logs the banners, reports the status, connects, takes a client, runs the body and closes
  // what it opened; an error outside the records passes on and ends the run.
  void Run();

 protected:
  using TBody = std::function<void(TVelRecordSteps& steps)>;
  // Puts what the journal says of a record done earlier back into the run (the key maps).
  using TRestore = std::function<void(const TVelJournalRecord& record)>;

  virtual void Body(TVelAcquiredClient& client) = 0;

  // count records in the journal's phase name: select(i) makes the i-th (from 0) current and
  // tells its texts; records done earlier are skipped (restore puts back their results), the
  // others get status, progress, the body and one log line each. Stops early on a stop request.
  void ForEachRecord(const std::string& name, int count,
                     const std::function<TVelRecordText(int index)>& select, const TBody& body,
                     const TRestore& restore = nullptr);
  // The rows of the query as records.
  void ForEachRecord(const std::string& name, TVelSourceQuery& query,
                     const std::function<TVelRecordText()>& text, const TBody& body,
                     const TRestore& restore = nullptr);
  // Runs one record's body on a source connection: its steps and its journal entry; the caller
  // logs the line and counts it.
  // A record whose source connection broke is tried once more on a new connection unless the
  // statement ran out of time; a connection that cannot be opened again fails the phase.
  TVelRecordOutcome HandleRecord(const std::string& name, const TVelRecordText& text,
                                 TVelJournalRecord known, TVelSourceConnection& connection,
                                 int slot, const TBody& body);
  // An object the phase's records share (the import group): created once per journal, shown as
  // "what" while it is being created.
  int32_t SharedObject(const std::string& step, const std::string& what,
                       const std::function<int32_t()>& create);
  // Ends the figures of the current row and begins one named name (the label phase's passes).
  void NextRow(const std::string& name);
  // Records of the earlier runs that failed and that this run has not handled.
  void NoteEarlierFailures(const std::string& name);
  // A record an earlier run migrated: counted, and named again when it may be duplicated.
  void Skip(const TVelRecordText& text, const TVelJournalRecord& known);
  // Counts a handled record (at once) and logs it (in order; the same moment for one worker).
  void Count(const TVelRecordOutcome& outcome);
  void Account(const TVelRecordOutcome& outcome);
  // A stop request ended the phase before its last record.
  void StoppedEarly() { stoppedEarly_ = true; }

  TVelConvertRun& run_;
  const TVelPhaseInfo& info_;

 private:
  std::chrono::steady_clock::time_point rowStarted_;
  // A stop request ended a record loop before its last record.
  bool stoppedEarly_ = false;
};

// "with errors: " and the error, or "successful".
std::string RecordResultText(const std::string& error);
