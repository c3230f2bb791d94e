// The topics library's remote methods.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "rpc/api/rpc_topicslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_topicslib {

// Calls through a client it does not own; records passed in stay the caller's, records returned
// become the caller's.
class TRpcTopics {
 public:
  explicit TRpcTopics(TVelRpcClient& client) : client_(client) {}

  // "RpcTopics.Get".
  std::unique_ptr<TRpcTopic> Get(int32_t id);
  // "RpcTopics.New": the ID of the new topic.
  int32_t New(const TRpcTopic& topic);
  // "RpcTopics.Put": writes the topic back; its ID names the target.
  void Put(const TRpcTopic& topic);
  // "RpcTopics.Lock".
  void Lock(int32_t id);
  // "RpcTopics.Unlock".
  void Unlock(int32_t id);
  // Lock, Get, change, Put, Unlock; unlocks on every path once the lock is taken.
  void ChangeLocked(int32_t id, const std::function<void(TRpcTopic&)>& change);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_topicslib
