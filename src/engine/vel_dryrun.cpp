/*
 * Implements the rehearsal. TVelDryRunClient stands in for the remote client: it decodes each
 * request with the method's own parameter block, reports the call to the shared TVelDryRun, and
 * answers with a block that holds only the values later calls read back, such as new IDs taken
 * from NextId. Uploads are checked and counted by file size, and downloads always fail. TVelDryRun
 * keeps all counts behind one mutex, so the clients of several workers can report at the same
 * time, and Findings returns a copy. Estimate turns those counts into a time for the real run.
 */
#include "engine/vel_dryrun.h"

#include <sys/stat.h>

#include "rpc/api/vel_rpcmethods.h"
#include "rpc/client/vel_rpcclient.h"

namespace {

// Answers in the server's place: decodes the request as the server would, so that a request
// the server could not read fails here too, and returns what the server returns, with IDs of
// its own.
class TVelDryRunClient : public TVelRpcClient {
 public:
  explicit TVelDryRunClient(TVelDryRun& dry) : TVelRpcClient(0), dry_(dry) {}

  std::string Call(const std::string& method, const std::string& params) override {
    const TVelRpcMethod* m = FindRpcMethod(method);
    // A method missing from the table fails the way a missing server method would, with code 404.
    if (!m) throw EVelRpcError("Unknown remote method \"" + method + "\"", 404);
    const auto block = m->Params().Create();  // an incoming call, as the server reads it
    // Decoding with the client's Encoding makes a request that the server could not parse throw
    // here, before anything is counted.
    block->LoadFromString(Encoding, params, 1);
    // Only a New of the "Items" library counts as an item; every method the table flags as writing
    // counts as a write.
    dry_.NoteCall(method, m->Writes(), std::string_view(m->Library) == "Items" &&
                                           m->Op == TVelRpcOperation::New);
    switch (m->Op) {
      case TVelRpcOperation::New:
        // IDs come from one counter that starts at 1000000 and is shared by every client of the
        // rehearsal, so no two created objects get the same ID.
        SetVelRpcNumber(*block, "Return", dry_.NextId());
        break;
      case TVelRpcOperation::Get: {
        // The answered record carries only the ID it was asked for; every other field stays as the
        // empty nested block leaves it.
        TVelRpcItem& record = EnsureVelRpcNested(*block, *block->FindField("Return"));
        SetVelRpcNumber(record, "ID", VelRpcNumber(*block, "ID"));
        break;
      }
      case TVelRpcOperation::GetUserInfo: {
        TVelRpcItem& info = EnsureVelRpcNested(*block, *block->FindField("Return"));
        // The current user is always answered with ID 1.
        SetVelRpcNumber(info, "ID", 1);
        break;
      }
      case TVelRpcOperation::GetServerInfo:
        EnsureVelRpcNested(*block, *block->FindField("Return"));
        break;
      case TVelRpcOperation::Put:
      case TVelRpcOperation::Lock:
      case TVelRpcOperation::Unlock:
        break;
    }
    return block->SaveToString(Encoding);
  }

  void UploadFile(const std::string&, const std::string& fileName, bool, TDateTime,
                  bool) override {
    CheckUploadFile(fileName);
    // The struct is zero-filled, so a file that stat cannot read counts as an upload of 0 bytes.
    struct stat info {};
    ::stat(fileName.c_str(), &info);
    dry_.NoteUpload(info.st_size);
  }

  std::string DownloadFile(const std::string& target, std::string&) override {
    throw EVelRpcError("A rehearsal downloads nothing (" + target + ")", 404);
  }
  bool IsConnected() override { return true; }
  void Abort() override {}

 private:
  TVelDryRun& dry_;
};

}  // namespace

std::chrono::milliseconds TVelDryRunFindings::Estimate(int32_t parallel) const {
  // Example: RoundTrip 2000 µs, 10000 write calls, parallel 4 gives 2000 × 10000 / 4 = 5,000,000
  // µs, which is 5000 ms, added to LocalWork. A parallel of 0 or less counts as 1.
  const int64_t waits = WriteCalls;
  const auto waiting = std::chrono::duration_cast<std::chrono::milliseconds>(
      RoundTrip * waits / std::max<int32_t>(1, parallel));
  return LocalWork + waiting;
}

TVelDryRun::TVelDryRun() = default;
TVelDryRun::~TVelDryRun() = default;

std::unique_ptr<TVelRpcClient> TVelDryRun::NewClient() {
  return std::make_unique<TVelDryRunClient>(*this);
}

void TVelDryRun::NoteCall(const std::string& method, bool writes, bool item) {
  // Each Note and Set takes the lock, because the clients of several workers report at once.
  std::lock_guard lock(lock_);
  ++findings_.Calls[method];
  if (writes) ++findings_.WriteCalls;
  if (item) ++findings_.Items;
}

void TVelDryRun::NoteUpload(int64_t bytes) {
  std::lock_guard lock(lock_);
  ++findings_.Calls["upload"];
  ++findings_.WriteCalls;
  ++findings_.Attachments;
  findings_.AttachmentBytes += bytes;
}

void TVelDryRun::NoteRenamed(TVelRenamedAttachment renamed) {
  std::lock_guard lock(lock_);
  findings_.Renamed.push_back(std::move(renamed));
}

void TVelDryRun::NoteSkipped(TVelSkippedAttachment skipped) {
  std::lock_guard lock(lock_);
  findings_.Skipped.push_back(std::move(skipped));
}

void TVelDryRun::SetRoundTrip(std::chrono::microseconds roundTrip) {
  std::lock_guard lock(lock_);
  findings_.RoundTrip = roundTrip;
}

void TVelDryRun::SetLocalWork(std::chrono::milliseconds work) {
  std::lock_guard lock(lock_);
  findings_.LocalWork = work;
}

TVelDryRunFindings TVelDryRun::Findings() const {
  std::lock_guard lock(lock_);
  return findings_;
}
