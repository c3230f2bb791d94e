// A rehearsal of the migration: every phase reads, decrypts, converts, builds and encodes what it
// would send, but its clients answer in the server's place, so nothing is written to the server.
// Collects what the real run would do and what it would meet; safe to use from the ticket
// phase's workers at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TVelRpcClient;

// An attachment name as the name rules change it.
struct TVelRenamedAttachment {
  std::string Record;
  std::string Stored;
  std::string Uploaded;
};

// An attachment the real run passes over without a word.
struct TVelSkippedAttachment {
  std::string Record;
  int32_t File = 0;
  std::string Reason;
};

struct TVelDryRunFindings {
  // Write calls (creations, changes, locks, unlocks) and uploads the real run would send.
  int64_t WriteCalls = 0;
  int64_t Items = 0;
  int64_t Attachments = 0;
  int64_t AttachmentBytes = 0;
  // Per remote method (and "upload"), how many calls.
  std::map<std::string, int64_t> Calls;
  std::vector<TVelRenamedAttachment> Renamed;
  std::vector<TVelSkippedAttachment> Skipped;
  // Median time of a round trip to the server, measured before the phases; 0 when unknown.
  std::chrono::microseconds RoundTrip{0};
  // What the rehearsal itself took, measuring excluded.
  std::chrono::milliseconds LocalWork{0};

  // The real run: every write waits one round trip, on top of the same local work.
  std::chrono::milliseconds Estimate(int32_t parallel) const;
};

class TVelDryRun {
 public:
  TVelDryRun();
  ~TVelDryRun();

  // A client that answers every call of the migration as the server would and sends nothing.
  std::unique_ptr<TVelRpcClient> NewClient();

  void NoteCall(const std::string& method, bool writes, bool item);
  void NoteUpload(int64_t bytes);
  void NoteRenamed(TVelRenamedAttachment renamed);
  void NoteSkipped(TVelSkippedAttachment skipped);
  void SetRoundTrip(std::chrono::microseconds roundTrip);
  void SetLocalWork(std::chrono::milliseconds work);
  int32_t NextId() { return nextId_++; }

  TVelDryRunFindings Findings() const;

 private:
  mutable std::mutex lock_;
  TVelDryRunFindings findings_;
  std::atomic<int32_t> nextId_{1000000};
};
