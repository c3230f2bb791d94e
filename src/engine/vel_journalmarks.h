// Step marks between two commits of the run journal: a file beside the journal of fixed slots,
// each written with one pwrite. A mark there is safe from a killed process as soon as the call
// returns, at a small part of a commit's cost; the journal commits marks in batches, then frees
// their slots, and takes into its database whatever marks a process that died left behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TVelMarkState : uint8_t { Pending = 1, Done = 2, Dropped = 3 };

struct TVelStepMark {
  // Orders the marks of one process; a later mark of a step replaces an earlier one.
  uint64_t Sequence = 0;
  TVelMarkState State = TVelMarkState::Pending;
  bool Doubt = false;
  int64_t Run = 0;
  int64_t Key = 0;
  int64_t Result = 0;
  std::string Phase;
  std::string Step;
  std::string Value;
};

class TVelJournalMarks {
 public:
  // The file that keeps the marks of the journal of that name.
  static std::string FileOf(const std::string& journalFile) { return journalFile + "-marks"; }

  // Opens the file for this process's marks, emptied; created readable by its owner only.
  explicit TVelJournalMarks(const std::string& fileName);
  ~TVelJournalMarks();
  TVelJournalMarks(const TVelJournalMarks&) = delete;
  TVelJournalMarks& operator=(const TVelJournalMarks&) = delete;

  // False for a mark whose names do not fit a slot; the journal commits such a mark at once.
  static bool Fits(const TVelStepMark& mark);
  void Write(uint32_t slot, const TVelStepMark& mark);
  // Empties a slot whose mark the journal's database holds.
  void Clear(uint32_t slot);
  // Removes the file (every mark in it is committed).
  void Remove();

  // Every intact mark of the file, oldest first; none when there is no file. A slot torn by a
  // power loss is passed over; a file that is not a mark file is refused (EVelJournalError).
  static std::vector<TVelStepMark> Read(const std::string& fileName);

 private:
  void WriteAt(const void* data, size_t size, uint64_t offset) const;

  std::string fileName_;
  int fd_ = -1;
};
