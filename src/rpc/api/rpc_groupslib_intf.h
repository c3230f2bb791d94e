// The groups library's remote methods.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "rpc/api/rpc_groupslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_groupslib {

// Calls through a client it does not own; records passed in stay the caller's, records returned
// become the caller's.
class TRpcGroups {
 public:
  explicit TRpcGroups(TVelRpcClient& client) : client_(client) {}

  // "RpcGroups.Get".
  std::unique_ptr<TRpcGroup> Get(int32_t id);
  // "RpcGroups.New": the ID of the new group.
  int32_t New(const TRpcGroup& group);
  // "RpcGroups.Put": writes the group back; its ID names the target.
  void Put(const TRpcGroup& group);
  // "RpcGroups.Lock".
  void Lock(int32_t id);
  // "RpcGroups.Unlock".
  void Unlock(int32_t id);
  // Lock, Get, change, Put, Unlock; unlocks on every path once the lock is taken.
  void ChangeLocked(int32_t id, const std::function<void(TRpcGroup&)>& change);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_groupslib
