// The run journal: an SQLite file per source and target pair that records, as the server
// acknowledges them, the writes a migration made, so that an interrupted run can be continued
// without creating anything twice. A write is marked pending before it is sent and done with its
// result after the answer; a pending mark that outlived its process is a write "in doubt". The
// journal holds identities, keys, server IDs and states, never a password, a key or a body.
// Safe to use from several threads; one process at a time holds a journal for a run.
// A step's mark is safe when the call returns: it is written to a slot of the journal's marks
// file (see vel_journalmarks.h), and the journal's own thread commits the marks of a few
// milliseconds in one transaction. A journal opened after a run that died takes the marks that
// run left into its database first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/vel_journalmarks.h"

struct sqlite3;
struct sqlite3_stmt;

// A journal that cannot be opened, read or written; the message says which file and why.
class EVelJournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file's name as the journal's messages show it.
std::string QuotedFileName(const std::string& fileName);

// What a journal belongs to. A journal is only continued against the same source and target
// doing the same kind of migration.
struct TVelJournalIdentity {
  std::string SourceHost;
  int32_t SourcePort = 0;
  std::string SourceDatabase;
  // The source's schema version (tversion.cVersion).
  std::string SourceVersion;
  std::string TargetHost;
  int32_t TargetPort = 0;
  // What the server's information says about its installation (host name, public host and URL),
  // "; "-separated; empty when it says nothing.
  std::string TargetName;
  // SHA-256 of the server's certificate ("AB:CD:..."); empty without TLS.
  std::string TargetFingerprint;
  // The options that decide what is created: labels as topics or groups, the phases chosen.
  std::string Options;
};

// One way in which a journal's identity differs from the ends of a run.
struct TVelIdentityDifference {
  // "source host", "target server", "target certificate", ...
  std::string What;
  std::string InJournal;
  std::string Now;
  // Only the certificate may change without the journal being another migration's: servers
  // renew certificates; the operator may confirm it.
  bool Confirmable = false;
};

// How the identity of a journal (recorded) differs from the ends a run has now.
std::vector<TVelIdentityDifference> IdentityDifferences(const TVelJournalIdentity& recorded,
                                                        const TVelJournalIdentity& now);

// The options as the journal keeps them.
std::string JournalOptions(bool labelsAsTopics, bool users, bool accounts, bool textBlocks,
                           bool signatures);

enum class TVelStepState : uint8_t { None, Pending, Done };

struct TVelJournalStep {
  TVelStepState State = TVelStepState::None;
  int64_t Result = 0;
  std::string Value;
  // Sent again after an earlier run lost the answer: what it made may exist twice.
  bool Doubt = false;
};

enum class TVelRecordState : uint8_t { None, Done, Failed };

// A source record as the journal knows it, with the steps its migration took.
struct TVelJournalRecord {
  TVelRecordState State = TVelRecordState::None;
  std::string Error;
  std::map<std::string, TVelJournalStep, std::less<>> Steps;

  // The step, or an empty one (State None).
  const TVelJournalStep& Step(std::string_view name) const;
  // A step of it was sent again after a run lost the answer.
  bool InDoubt() const;
};

struct TVelJournalRun {
  int64_t ID = 0;
  std::string Started;  // "yyyy-mm-dd hh:nn:ss" UTC
  std::string Ended;    // empty while running or when the process died
  // "running", "completed", "completed with record errors", "stopped", "failed", "cut short";
  // a run still "running" whose process is gone reads as "interrupted".
  std::string Outcome;
  bool DryRun = false;
};

// A phase as the journal knows it.
struct TVelJournalPhase {
  std::string Name;
  // Records of the phase in the source when the phase last ran; -1 when it never ran.
  int32_t Total = -1;
  int32_t Done = 0;
  int32_t Failed = 0;
  // Records with a write in doubt.
  int32_t InDoubt = 0;
};

struct TVelJournalSummary {
  TVelJournalIdentity Identity;
  std::vector<TVelJournalRun> Runs;
  std::vector<TVelJournalPhase> Phases;
  // The last run ended "completed" or "completed with record errors".
  bool Finished() const;
};

// A failed source record as the journal keeps it.
struct TVelJournalFailure {
  int64_t Key = 0;
  std::string Name;
  std::string Error;
};

class TVelJournal {
 public:
  // Written into the file (user_version); a file of a newer format is refused.
  static constexpr int FormatVersion = 1;
  // How long a mark waits at most for its commit.
  static constexpr std::chrono::milliseconds kWriteBehind{10};

  // Creates a new journal, readable by its owner only; fails when the file exists.
  static std::unique_ptr<TVelJournal> Create(const std::string& fileName,
                                             const TVelJournalIdentity& identity);
  // Opens an existing journal for a run: checks that it is one of this format and takes the
  // file for this process. A file that is not a journal, is damaged, is of a newer format or is
  // in use by another run is refused and left exactly as it was.
  static std::unique_ptr<TVelJournal> Open(const std::string& fileName);
  // Reads a journal without taking it (for showing its state); the file is not changed.
  static TVelJournalSummary Inspect(const std::string& fileName);

  ~TVelJournal();
  TVelJournal(const TVelJournal&) = delete;
  TVelJournal& operator=(const TVelJournal&) = delete;

  const std::string& FileName() const { return fileName_; }
  // Records a certificate the operator has accepted in place of the recorded one.
  void SetTargetFingerprint(const std::string& fingerprint);
  TVelJournalIdentity Identity() const;
  TVelJournalSummary Summary() const;

  // A run of this process; marks earlier runs that never ended as interrupted. Takes the marks a
  // run that died left into the database first (so does the first mark, where no run began).
  void BeginRun(bool dryRun);
  // outcome: see TVelJournalRun::Outcome.
  void EndRun(const std::string& outcome);

  void SetPhaseTotal(const std::string& phase, int32_t total);

  // Everything known of a record (one read).
  TVelJournalRecord Record(const std::string& phase, int64_t key) const;
  // Before a write is sent: the step is pending, safe from a killed process when this returns;
  // doubt: it is sent again after an earlier run lost the answer, which the step keeps from now
  // on.
  void BeginStep(const std::string& phase, int64_t key, const std::string& step,
                 bool doubt = false);
  // After the server acknowledged it: done with its result (and a value, such as a number),
  // safe from a killed process when this returns.
  void EndStep(const std::string& phase, int64_t key, const std::string& step, int64_t result,
               const std::string& value = {}, bool doubt = false);
  // A write the server refused: it did not happen, so it is forgotten.
  void DropStep(const std::string& phase, int64_t key, const std::string& step);
  // The record's end: done, or failed with the error. Committed with the next batch: a record
  // whose end a kill lost is handled again and finds all its steps done.
  void EndRecord(const std::string& phase, int64_t key, const std::string& name, bool succeeded,
                 const std::string& error = {});
  // The phase's records that failed and have not been done since; earlierOnly: only those that
  // this process's run has not handled.
  std::vector<TVelJournalFailure> Failures(const std::string& phase, bool earlierOnly) const;

 private:
  TVelJournal(std::string fileName, sqlite3* db, int lockFd);

  void Exec(const char* sql) const;
  // Runs a cached statement without parameters (BEGIN, COMMIT).
  void Run(const char* sql) const;
  // The statement of that text, prepared once; statements of the hot path only.
  sqlite3_stmt* Cached(const char* sql) const;

  // A mark waiting for its commit, in the order the run made it: a step's, or a record's end.
  struct TRecordEnd {
    std::string Name;
    bool Succeeded;
    std::string Error;
  };
  struct TMark {
    // Phase and Key name the record of either kind; the rest of Step is a step's mark.
    TVelStepMark Step;
    std::optional<TRecordEnd> Record;
    // The slot of the marks file that keeps a step's mark until its commit.
    int64_t Slot = -1;
  };
  // A slot of the marks file.
  struct TSlot {
    uint64_t Sequence = 0;
    bool InUse = false;
    // Its mark is the step's last (an end or a refusal): committed, the slot is free again.
    bool Final = false;
    bool Committed = false;
    std::string Step;  // StepKey() of a pending step
  };
  static constexpr size_t kMaxSlots = 4096;
  static std::string StepKey(const TVelStepMark& mark);

  // The marks a run that died left, into the database; then the marks file is this process's.
  // Done by the first use after Open other than Identity(), so that a journal refused after it
  // is opened stays as it was.
  void TakeLeftMarks() const;
  // A step's mark: into its slot of the marks file, then into the queue.
  void MarkStep(TVelStepMark step);
  // A free slot, or -1 when every slot holds a mark; the caller holds queueLock_.
  int64_t TakeSlot();
  // Frees slots whose pending marks are committed; after a commit of everything queued.
  void FreeCommittedSlots();
  void Queue(TMark mark);
  // Commits every mark queued so far in one transaction; the caller holds database_. A commit
  // that fails leaves the journal failed: every later use throws its error.
  void WriteQueued() const;
  void PutMark(const TMark& mark) const;
  // The journal's thread: commits the queued marks every kWriteBehind.
  void WriteBehind();

  std::string fileName_;
  sqlite3* db_;
  int lockFd_;
  int64_t run_ = 0;
  // The connection and its statements: one user at a time.
  mutable std::mutex database_;
  // The queue and what goes with it; taken inside database_, never around it.
  mutable std::mutex queueLock_;
  mutable std::vector<TMark> queue_;
  // The journal's thread waits for a first mark (not for a time).
  bool writerIdle_ = false;
  bool closing_ = false;
  mutable std::exception_ptr failure_;
  std::condition_variable wakeWriter_;
  // A journal that held no record when opened has nothing to say about a record this process
  // has not written: Record() then needs no read.
  bool fresh_ = false;
  std::map<std::string, std::unordered_set<int64_t>, std::less<>> touched_;
  mutable std::map<const char*, sqlite3_stmt*> cache_;
  mutable std::unique_ptr<TVelJournalMarks> marks_;
  mutable std::vector<TVelStepMark> left_;
  mutable std::once_flag marksTaken_;
  mutable std::vector<TSlot> slots_;
  mutable std::vector<uint32_t> freeSlots_;
  std::map<std::string, uint32_t, std::less<>> slotOfStep_;
  uint64_t sequence_ = 0;
  std::thread writer_;
};

// Where the journal of a source and target pair lives by default: the user's state folder
// ($XDG_STATE_HOME, else ~/.local/state) + "tickora-converter/", a name made of both ends.
std::string DefaultJournalFile(const std::string& sourceHost, int32_t sourcePort,
                               const std::string& sourceDatabase, const std::string& targetHost,
                               int32_t targetPort);

// Moves the journal aside under a name with the current date and time and returns that name;
// nothing is deleted.
std::string SetJournalAside(const std::string& fileName);
