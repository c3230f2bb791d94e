// What a migration run reports while it goes: the status line and percentage, the figures of
// each phase, the log, the count of objects created and the writes in flight. Written by the
// run's threads and read by the front end's, so every member takes the lock, held only for a
// copy.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vel_convertlog.h"

// A record that failed: its log text and the error message.
struct TVelRecordError {
  std::string Record;
  std::string Message;
};

// What one phase (a pass of it, for labels) did, for front ends to show; the log stays as it is.
struct TVelPhaseStats {
  // The phase's banner word; the label phase's second pass is "label parent".
  std::string Name;
  // Records of the phase in the source; -1 until the phase has read them.
  int32_t Total = -1;
  // Handled by this run: Succeeded + Failed.
  int32_t Handled = 0;
  int32_t Succeeded = 0;
  int32_t Failed = 0;
  // Migrated by an earlier run of the journal and left alone.
  int32_t Skipped = 0;
  // Records whose write an earlier run sent without learning its outcome; they were sent again
  // and may exist twice on the server.
  int32_t InDoubt = 0;
  // Succeeded records that a stop request cut short; the journal's next run finishes them.
  int32_t Unfinished = 0;
  std::vector<std::string> InDoubtRecords;
  // True when the phase handled every record of the source (or found it done) without an error
  // outside the records; false when it failed or a stop request ended it early.
  bool Completed = false;
  std::chrono::milliseconds Duration{0};
  std::vector<TVelRecordError> Errors;
  // Records that an earlier run could not migrate and this run did not reach.
  std::vector<TVelRecordError> EarlierErrors;

  // Source records that are not migrated yet: failed here or earlier, or not reached.
  int32_t Remaining() const {
    return Total < 0 ? 0 : Total - Succeeded - Skipped + Unfinished;
  }
};

class TVelConvertMonitor {
 public:
  explicit TVelConvertMonitor(std::string status) : status_(std::move(status)) {}

  void SetStatus(std::string text);
  void SetProgress(int32_t value);
  std::string Status() const;
  int32_t Progress() const;

  // One time-stamped log line.
  void Log(std::string_view message);
  // The log so far, and whether anything has been logged.
  TVelConvertLog LogCopy() const;

  // A new row of figures; the others change the newest row.
  void BeginPhase(const std::string& name);
  void SetTotal(int32_t total);
  // A record migrated by an earlier run; inDoubt: its name, when that run lost an answer.
  void AddSkipped(const std::string& inDoubt = {});
  // A handled record, counted when it ends.
  void CountRecord(bool succeeded, bool inDoubt, bool unfinished);
  // Its error (empty when it succeeded) and doubt, noted in source order.
  void NoteRecord(const std::string& record, const std::string& error, bool inDoubt);
  void AddEarlierErrors(std::vector<TVelRecordError> errors);
  // A shared object of the phase (the import group) whose creation was sent again.
  void AddInDoubtObject(const std::string& what);
  void EndPhase(bool completed, std::chrono::milliseconds duration);
  std::vector<TVelPhaseStats> Phases() const;

  // Objects the run created on the server.
  void AddCreated();
  int64_t Created() const;

  // What a worker (slot) is waiting for from the server right now, in words; empty when nothing.
  void SetInFlight(int slot, std::string what);
  std::vector<std::string> InFlight() const;

 private:
  mutable std::mutex lock_;
  std::string status_;
  int32_t progress_ = 0;
  TVelConvertLog log_;
  std::vector<TVelPhaseStats> phases_;
  int64_t created_ = 0;
  std::map<int, std::string> inFlight_;
};
