// The attachments of a ticket entry: each stored file decrypted into a work file and uploaded as
// a new attachment of the entry's item; the work files never outlive their row.
#include "engine/vel_convertattachments.h"

#include <stdexcept>

#include "engine/vel_convertthread.h"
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

std::string AttachmentFileName(std::string_view fileName, std::string_view fileType, int32_t key) {
  std::string joined(fileName);
  const std::string extension = fileType.empty() ? std::string() : "." + std::string(fileType);
  if (!extension.empty() &&
      (joined.size() < extension.size() ||
       !SameTextAnsi(std::string_view(joined).substr(joined.size() - extension.size()), extension)))
    joined += extension;
  std::string name = CleanName(joined);
  if (!IsFolderName(name) && name != CleanName(extension)) return name;
  // Nothing usable is left of the stored name: a name of our own, still with its extension.
  const std::string type = CleanName(fileType);
  name = "Attachment " + std::to_string(key);
  if (!type.empty() && type != "." && type != "..") name += (type[0] == '.' ? "" : ".") + type;
  return CleanName(name);
}

void TVelConvertThread::UploadAttachments(TVelRpcClient& client, TVelSourceQuery& keys,
                                          int32_t itemID) {
  if (context_.TempPath.empty()) throw std::runtime_error("No folder for work files is set");
  TVelSourceQuery file(*connection_);
  const std::string target = "ItemNewAttachment" + std::to_string(itemID);
  const int count = keys.RecordCount();
  keys.First();
  for (int i = 0; i < count; ++i, keys.Next()) {
    const int32_t key = keys.Fields(0).AsInteger();
    file.SetSQL("SELECT nFileSizeKB FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id");
    file.SetParam("id", key);
    file.Open();
    if (file.RecordCount() != 1 || file.Fields(0).AsInteger() > kMaxFileSizeKB) continue;
    file.SetSQL("SELECT * FROM \"dbo\".\"tFile\" WHERE \"dbo\".\"tFile\".\"kFile\"=:id");
    file.SetParam("id", key);
    file.Open();
    if (file.RecordCount() != 1) continue;

    // Both go whether the steps below succeed or not.
    const TVelTempFile encrypted(context_.TempPath + NewUniqueHash() + ".tmp");
    const TVelTempFile plain(context_.TempPath +
                             AttachmentFileName(file.FieldByName("cFileName").AsString(),
                                                file.FieldByName("cFileType").AsString(), key));
    file.FieldByName("bFile").SaveToFile(encrypted.Name());
    file.Close();  // the stored bytes are on disk now; do not hold them twice
    cipher_->DecryptFile(encrypted.Name(), plain.Name());
    client.UploadFile(target, plain.Name(), false, TDateTime(0), false);
  }
}
