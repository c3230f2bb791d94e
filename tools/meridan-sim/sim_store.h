// The simulator's in-memory store: objects of each interface library by ID, with lock owners,
// and the attachments uploaded to items. Every operation works from the parameter block classes
// of the API alone (generic field access), so the store holds exactly what the client sent.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "rpc/api/vel_rpcmethods.h"
#include "rpc/values/vel_rpcitem.h"
#include "sim_service.h"

// Lower-case hexadecimal SHA-256 of data.
std::string SimSha256Hex(std::string_view data);

class TSimStore {
 public:
  // The logged-in user of every request.
  struct TUser {
    int32_t ID = 0;
    std::string Name;
  };

  TSimStore(const std::string& userName, std::optional<std::regex> failRecord, int32_t failStatus,
            std::string failMessage);

  // Runs a remote method of the interface libraries; false when the name is not one of them.
  bool Call(const TSimCall& call, TSimReply& reply);
  // "ItemNewAttachment<id>" uploads; false for other targets.
  bool Upload(const TSimCall& call, TSimReply& reply);
  // "ItemAttachment<id>" downloads the newest attachment of the item; false for other targets.
  bool Download(const TSimCall& call, TSimReply& reply);

  nlohmann::json Dump() const;

  // What the server information names the installation by; set before the first call.
  std::string Hostname;

 private:
  struct TObject {
    std::unique_ptr<TVelRpcItem> Record;
    int32_t LockedBy = 0;
  };
  struct TAttachment {
    std::string Name;
    std::string Target;
    std::string Data;
  };
  TSimReply Execute(const TVelRpcMethod& method, TVelRpcItem& params);
  TObject* Find(const std::string& library, int32_t id);
  bool RefusedRecord(const TVelRpcItem& record) const;
  void FillLockData(TVelRpcItem& record, const TObject& object) const;

  const TUser user_;
  const std::optional<std::regex> failRecord_;
  const int32_t failStatus_;
  const std::string failMessage_;
  mutable std::mutex mutex_;
  int32_t nextId_ = 100;
  std::map<std::string, std::map<int32_t, TObject>> libraries_;
  std::map<int32_t, std::vector<TAttachment>> attachments_;
};
