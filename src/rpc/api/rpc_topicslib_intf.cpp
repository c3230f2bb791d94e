/*
 * Wraps the topics library's remote calls over a borrowed client. Get fills the ID of a
 * TRpcTopicsGet block and returns an owned record, New and Put name the block field carrying the
 * record, and Lock and Unlock send only an ID.
 */
#include "rpc/api/rpc_topicslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_topicslib {

std::unique_ptr<TRpcTopic> TRpcTopics::Get(int32_t id) {
  TRpcTopicsGet params(0);
  params.ID = id;
  return VelRpcCallForRecord(client_, "RpcTopics.Get", params);
}

int32_t TRpcTopics::New(const TRpcTopic& topic) {
  return VelRpcCallWithRecord(client_, "RpcTopics.New", &TRpcTopicsNew::Topic, topic);
}

void TRpcTopics::Put(const TRpcTopic& topic) {
  VelRpcCallWithRecordNoResult(client_, "RpcTopics.Put", &TRpcTopicsPut::Topic, topic);
}

void TRpcTopics::Lock(int32_t id) {
  VelRpcCallWithId<TRpcTopicsLock>(client_, "RpcTopics.Lock", id);
}

void TRpcTopics::Unlock(int32_t id) {
  VelRpcCallWithId<TRpcTopicsUnlock>(client_, "RpcTopics.Unlock", id);
}

// Passes the whole object, not just the client, to the helper.
void TRpcTopics::ChangeLocked(int32_t id, const std::function<void(TRpcTopic&)>& change) {
  VelRpcChangeLocked(*this, id, change);
}

}  // namespace rpc_topicslib
