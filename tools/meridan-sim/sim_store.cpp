/*
 * Keeps the simulator's records in memory by library and ID, along with item attachments, and
 * executes RPC methods against them. Call finds the method description, loads its parameters from
 * the call body, runs Execute under mutex_ and writes the filled-in parameters back as the reply
 * body. Upload and Download serve attachment targets, and Dump turns the whole state into JSON.
 * Call, Upload and Download return false when the call's method or target is not theirs, and true
 * once reply holds an answer. Records with matching names and uploads with matching file names are
 * refused with the configured fault.
 */
#include "sim_store.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "rpc/api/rpc_userslib_types.h"
#include "rpc/api/vel_rpcmethods.h"
#include "rpc/values/vel_rpcjson.h"
#include "text/vel_datetime.h"
#include "text/vel_utils.h"

namespace {

constexpr std::string_view kUploadTarget = "ItemNewAttachment";
constexpr std::string_view kDownloadTarget = "ItemAttachment";
constexpr int32_t kLocked = 2;  // lsLocked of the lock data

// The record a call sends: its first nested parameter.
const TVelRpcField* RecordParameter(const TVelRpcItem& params) {
  // Takes the first nested field not named Return, so a method's Return structure is never
  // mistaken for the record sent.
  for (const TVelRpcField* f : params.Fields()) {
    if (f->Kind == TVelFieldKind::Nested && std::string_view(f->Name) != "Return") return f;
  }
  return nullptr;
}

std::optional<int32_t> IdAfter(std::string_view text, std::string_view prefix) {
  // Accepts only digits right after the prefix: "ItemAttachment42" gives 42, while
  // "ItemAttachment", "ItemAttachment4a" and "ItemAttachment-1" give nothing.
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string digits(text.substr(prefix.size()));
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
}

}  // namespace

// Hashes with OpenSSL's one-shot EVP_Digest and writes each digest byte as two lowercase hex
// digits, high nibble first, so SHA-256 gives 64 characters.
std::string SimSha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

TSimStore::TSimStore(const std::string& userName, std::optional<std::regex> failRecord,
                     int32_t failStatus, std::string failMessage)
    : user_{1, userName},
      failRecord_(std::move(failRecord)),
      failStatus_(failStatus),
      failMessage_(std::move(failMessage)) {
  // The logged-in user is the first object of the user library.
  auto user = std::make_unique<rpc_userslib::TRpcUser>();
  // The user gets ID 1 and is stored as object 1 of the Users library, so Get on that library
  // finds it like any other record.
  user->ID = user_.ID;
  user->Username = userName;
  user->FormattedName = userName;
  libraries_["Users"][user_.ID].Record = std::move(user);
}

TSimStore::TObject* TSimStore::Find(const std::string& library, int32_t id) {
  auto lib = libraries_.find(library);
  if (lib == libraries_.end()) return nullptr;
  auto it = lib->second.find(id);
  return it == lib->second.end() ? nullptr : &it->second;
}

bool TSimStore::RefusedRecord(const TVelRpcItem& record) const {
  if (!failRecord_) return false;
  // Only string fields named Subject or ending in Name count, e.g. FirstName or FileName;
  // regex_search lets the pattern match any part of the text.
  for (const TVelRpcField* f : record.Fields()) {
    if (f->Kind != TVelFieldKind::String) continue;
    const std::string_view name(f->Name);
    const bool isName =
        name == "Subject" || (name.size() >= 4 && name.substr(name.size() - 4) == "Name");
    if (isName && std::regex_search(f->GetText(record), *failRecord_)) return true;
  }
  return false;
}

void TSimStore::FillLockData(TVelRpcItem& record, const TObject& object) const {
  const TVelRpcField* f = record.FindField("LockData");
  // Fills LockData only when the record type has it as a nested field. A locked object gives state
  // 2, the holder's reference and the user's name; an unlocked one gives zeros and an empty name.
  if (!f || f->Kind != TVelFieldKind::Nested) return;
  TVelRpcItem& lock = EnsureVelRpcNested(record, *f);
  SetVelRpcNumber(lock, "LockState", object.LockedBy ? kLocked : 0);
  SetVelRpcNumber(lock, "UserRef", object.LockedBy);
  SetVelRpcText(lock, "UserName", object.LockedBy ? user_.Name : std::string());
}

bool TSimStore::Call(const TSimCall& call, TSimReply& reply) {
  const TVelRpcMethod* method = FindRpcMethod(call.Method);
  // An unknown method name returns false without touching reply. Parameters that fail to load give
  // a 400 fault carrying the loader's message, before the lock is taken.
  if (!method) return false;
  const auto params = method->Params().Create();  // mode 1: an incoming call
  try {
    params->LoadFromString(call.Format, call.Body, 1);
  } catch (const std::exception& e) {
    reply = TSimReply::Fault(400, std::string("Invalid parameters: ") + e.what());
    return true;
  }
  std::lock_guard lock(mutex_);
  // The lock covers both Execute and the serialising of params, since Execute copies stored
  // records into params.
  reply = Execute(*method, *params);
  if (reply.Status == 200) reply.Body = params->SaveToString(call.Format);
  return true;
}

TSimReply TSimStore::Execute(const TVelRpcMethod& method, TVelRpcItem& params) {
  const std::string library = method.Library;
  const auto missing = [&](int64_t id) {
    return TSimReply::Fault(
        404, "Object " + std::to_string(id) + " of " + method.Name + " does not exist");
  };
  const auto lockedByOther = [&](int64_t id) {
    return TSimReply::Fault(409, "Object " + std::to_string(id) + " is locked by another user");
  };
  TSimReply ok;
  // Each case reads its inputs from params and writes its output into params, under Return where
  // there is one; ok is a plain 200. Operations not listed also answer 200 with params unchanged.
  switch (method.Op) {
    case TVelRpcOperation::New: {
      const TVelRpcField* f = RecordParameter(params);
      if (!f || !f->GetNested(params)) return TSimReply::Fault(400, "Missing record");
      const TVelRpcItem& source = *f->GetNested(params).Item();
      if (RefusedRecord(source)) return TSimReply::Fault(failStatus_, failMessage_);
      auto copy = f->NestedClass().Create();
      copy->Assign(source);
      // A single counter serves every library, so no two new objects get the same ID, even in
      // different libraries. The ID is written into the stored copy and returned as Return.
      const int32_t id = nextId_++;
      SetVelRpcNumber(*copy, "ID", id);
      TObject& object = libraries_[library][id];
      object.Record = std::move(copy);
      // CreateLocked leaves the new object locked by the user, so a Put can follow without a
      // separate Lock.
      if (VelRpcNumber(params, "CreateLocked") != 0) object.LockedBy = user_.ID;
      SetVelRpcNumber(params, "Return", id);
      return ok;
    }
    case TVelRpcOperation::Get: {
      const int64_t id = VelRpcNumber(params, "ID");
      TObject* object = Find(library, static_cast<int32_t>(id));
      if (!object) return missing(id);
      TVelRpcItem& result = EnsureVelRpcNested(params, *params.FindField("Return"));
      result.Assign(*object->Record);
      FillLockData(result, *object);
      return ok;
    }
    case TVelRpcOperation::Put: {
      const TVelRpcField* f = RecordParameter(params);
      if (!f || !f->GetNested(params)) return TSimReply::Fault(400, "Missing record");
      const TVelRpcItem& source = *f->GetNested(params).Item();
      const int64_t id = VelRpcNumber(source, "ID");
      TObject* object = Find(library, static_cast<int32_t>(id));
      if (!object) return missing(id);
      // Put needs the object locked by this user beforehand, through Lock or CreateLocked; an
      // unlocked object is refused with 409 as well.
      if (object->LockedBy != user_.ID) {
        return TSimReply::Fault(409, "Object " + std::to_string(id) + " is not locked by you");
      }
      if (RefusedRecord(source)) return TSimReply::Fault(failStatus_, failMessage_);
      object->Record->Assign(source);
      return ok;
    }
    case TVelRpcOperation::Lock:
    case TVelRpcOperation::Unlock: {
      const int64_t id = VelRpcNumber(params, "ID");
      TObject* object = Find(library, static_cast<int32_t>(id));
      if (!object) return missing(id);
      // Lock and Unlock succeed when the object is free or already held by the user, so repeating
      // either succeeds; only a holder other than the user gives 409.
      if (object->LockedBy != 0 && object->LockedBy != user_.ID) return lockedByOther(id);
      object->LockedBy = method.Op == TVelRpcOperation::Lock ? user_.ID : 0;
      return ok;
    }
    case TVelRpcOperation::GetUserInfo: {
      TVelRpcItem& info = EnsureVelRpcNested(params, *params.FindField("Return"));
      SetVelRpcNumber(info, "ID", user_.ID);
      SetVelRpcText(info, "Username", user_.Name);
      SetVelRpcText(info, "FormattedName", user_.Name);
      return ok;
    }
    case TVelRpcOperation::GetServerInfo: {
      TVelRpcItem& info = EnsureVelRpcNested(params, *params.FindField("Return"));
      SetVelRpcText(info, "Version", "MERIDAN simulator 1.0");
      SetVelRpcFloat(info, "ServerTime", NowLocal().Value);
      SetVelRpcText(info, "OS", "Linux");
      SetVelRpcText(info, "Hostname", Hostname);
      return ok;
    }
  }
  return ok;
}

bool TSimStore::Upload(const TSimCall& call, TSimReply& reply) {
  // The query part is cut off before the ID is read, e.g. "ItemNewAttachment7?x=1" gives item 7,
  // while the stored Target keeps the full text.
  const std::string_view target = std::string_view(call.Method).substr(0, call.Method.find('?'));
  const std::optional<int32_t> id = IdAfter(target, kUploadTarget);
  if (!id) return false;
  std::lock_guard lock(mutex_);
  // The item must exist in the Items library, and this is checked first, so a missing item gives
  // 404 even for a refused file name.
  if (!Find("Items", *id)) {
    reply = TSimReply::Fault(404, "Item " + std::to_string(*id) + " does not exist");
  } else if (failRecord_ && std::regex_search(call.FileName, *failRecord_)) {
    reply = TSimReply::Fault(failStatus_, failMessage_);
  } else {
    // Attachments pile up per item in upload order, and Download returns the last one.
    attachments_[*id].push_back(TAttachment{call.FileName, call.Method, call.Body});
    reply = TSimReply();
    reply.Status = 204;
  }
  return true;
}

bool TSimStore::Download(const TSimCall& call, TSimReply& reply) {
  const std::optional<int32_t> id = IdAfter(call.Method, kDownloadTarget);
  if (!id) return false;
  std::lock_guard lock(mutex_);
  const auto it = attachments_.find(*id);
  if (it == attachments_.end() || it->second.empty()) {
    reply = TSimReply::Fault(404, "Item " + std::to_string(*id) + " has no attachment");
  } else {
    reply = TSimReply();
    reply.Body = it->second.back().Data;
    reply.FileName = it->second.back().Name;
  }
  return true;
}

// Each record is saved through VelJsonSave and embedded as parsed JSON. Text that does not parse
// is kept as a JSON string after CP1252-to-UTF-8 conversion, so one odd record does not fail the
// dump. Attachments are listed by size and SHA-256 instead of their data.
nlohmann::json TSimStore::Dump() const {
  using nlohmann::json;
  std::lock_guard lock(mutex_);
  json libraries = json::object();
  for (const auto& [name, objects] : libraries_) {
    json list = json::array();
    for (const auto& [id, object] : objects) {
      json record;
      try {
        record = json::parse(VelJsonSave(*object.Record));
      } catch (const std::exception&) {
        record = Cp1252ToUtf8(VelJsonSave(*object.Record));
      }
      list.push_back({{"id", id}, {"lockedBy", object.LockedBy}, {"record", std::move(record)}});
    }
    libraries[name] = std::move(list);
  }
  json attachments = json::array();
  for (const auto& [item, files] : attachments_) {
    for (const TAttachment& a : files) {
      attachments.push_back({{"item", item},
                             {"name", Cp1252ToUtf8(a.Name)},
                             {"target", Cp1252ToUtf8(a.Target)},
                             {"size", a.Data.size()},
                             {"sha256", SimSha256Hex(a.Data)}});
    }
  }
  return {{"user", {{"id", user_.ID}, {"name", Cp1252ToUtf8(user_.Name)}}},
          {"libraries", std::move(libraries)},
          {"attachments", std::move(attachments)}};
}
