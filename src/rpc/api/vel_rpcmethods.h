// The remote methods of the server's interface libraries that this program calls: name,
// parameter block and what the call does. One table, so that a stand-in for the server (the
// simulator, the dry run) treats every method alike.
#pragma once

#include <string_view>
#include <vector>

#include "rpc/values/vel_rpcitem.h"

enum class TVelRpcOperation { New, Get, Put, Lock, Unlock, GetUserInfo, GetServerInfo };

struct TVelRpcMethod {
  const char* Name;
  const TVelRpcClassInfo& (*Params)();
  TVelRpcOperation Op;
  // The library whose objects the method works on ("Users", "Items", ...).
  const char* Library;

  // True for the calls that change what the server holds.
  bool Writes() const {
    return Op == TVelRpcOperation::New || Op == TVelRpcOperation::Put ||
           Op == TVelRpcOperation::Lock || Op == TVelRpcOperation::Unlock;
  }
};

const std::vector<TVelRpcMethod>& VelRpcMethods();
// The method of that name, or nullptr.
const TVelRpcMethod* FindRpcMethod(std::string_view name);

// Generic access to a record's fields by name; a field the record lacks is skipped (0, "").
int64_t VelRpcNumber(const TVelRpcItem& item, std::string_view field);
void SetVelRpcNumber(TVelRpcItem& item, std::string_view field, int64_t value);
void SetVelRpcText(TVelRpcItem& item, std::string_view field, const std::string& value);
void SetVelRpcFloat(TVelRpcItem& item, std::string_view field, double value);
// The object of a nested field, created when the field is empty.
TVelRpcItem& EnsureVelRpcNested(TVelRpcItem& item, const TVelRpcField& field);
