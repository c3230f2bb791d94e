// The attachments of a ticket entry: each stored file decrypted into a work file and uploaded as
// a new attachment of the entry's item; the work files never outlive their row.
#include "engine/vel_convertattachments.h"

#include <stdexcept>

#include "engine/vel_convertticket.h"
#include "engine/vel_dryrun.h"
#include "engine/vel_sourcedb.h"
#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_rpcclient.h"
#include "text/vel_tempfile.h"
#include "text/vel_utils.h"

namespace {

// The limit compares the kilobyte figure as stored.
constexpr int32_t kMaxFileSizeKB = 1073741824;

std::string CleanName(std::string_view name) {
  std::string plain;
  plain.reserve(name.size());
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7F') plain.push_back(c);
  return SanitizeFileName(plain, true, false);
}

bool IsFolderName(std::string_view name) {
  return name.empty() || name == "." || name == "..";
}

}  // namespace

std::string AttachmentJoinedName(std::string_view fileName, std::string_view fileType) {
  std::string joined(fileName);
  const std::string extension = fileType.empty() ? std::string() : "." + std::string(fileType);
  if (!extension.empty() &&
      (joined.size() < extension.size() ||
       !SameTextAnsi(std::string_view(joined).substr(joined.size() - extension.size()), extension)))
    joined += extension;
  return joined;
}

std::string AttachmentFileName(std::string_view fileName, std::string_view fileType, int32_t key) {
  const std::string extension = fileType.empty() ? std::string() : "." + std::string(fileType);
  std::string name = CleanName(AttachmentJoinedName(fileName, fileType));
  if (!IsFolderName(name) && name != CleanName(extension)) return name;
  // Nothing usable is left of the stored name: a name of our own, still with its extension.
  const std::string type = CleanName(fileType);
  name = "Attachment " + std::to_string(key);
  if (!type.empty() && type != "." && type != "..") name += (type[0] == '.' ? "" : ".") + type;
  return CleanName(name);
}

void TVelTicketWorker::UploadAttachments(TVelSourceQuery& keys, int32_t itemID,
                                         const std::string& entryStep, const std::string& record,
                                         TVelRecordSteps& steps) {
  if (workFolder_.empty()) throw std::runtime_error("No folder for work files is set");
  TVelSourceQuery file(connection_);
  const std::string target = "ItemNewAttachment" + std::to_string(itemID);
  const int count = keys.RecordCount();
  keys.First();
  for (int i = 0; i < count; ++i, keys.Next()) {
    const int32_t key = keys.Fields(0).AsInteger();
    const std::string step = entryStep + "/" + std::to_string(i) + ":" + std::to_string(key);
    if (steps.Done(step)) continue;
    file.SetSQL("SELECT nFileSizeKB FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id");
    file.SetParam("id", key);
    file.Open();
    if (file.RecordCount() != 1 || file.Fields(0).AsInteger() > kMaxFileSizeKB) {
      if (run_.Dry)
        run_.Dry->NoteSkipped({record, key,
                               file.RecordCount() != 1 ? "no stored file"
                                                       : "larger than the limit"});
      continue;
    }
    file.SetSQL("SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id");
    file.SetParam("id", key);
    file.Open();
    if (file.RecordCount() != 1) {
      if (run_.Dry) run_.Dry->NoteSkipped({record, key, "no stored file"});
      continue;
    }

    const std::string storedName = file.FieldByName("cFileName").AsString();
    const std::string storedType = file.FieldByName("cFileType").AsString();
    const std::string name = AttachmentFileName(storedName, storedType, key);
    if (run_.Dry) {
      const std::string joined = AttachmentJoinedName(storedName, storedType);
      if (joined != name) run_.Dry->NoteRenamed({record, joined, name});
    }
    // Goes whether the steps below succeed or not. The stored bytes are decrypted as the
    // database returned them, without a copy on disk.
    const TVelTempFile plain(workFolder_ + name);
    run_.Cipher.DecryptToFile(file.FieldByName("bFile").BytesView(), plain.Name());
    file.Close();
    steps.Write(step, "upload of \"" + name + "\" to item " + std::to_string(itemID), [&] {
      client_.Client().UploadFile(target, plain.Name(), false, TDateTime(0), false);
      return int64_t{key};
    });
  }
}
