/*
 * Maps each TRpcGroups method onto one server method through the helpers in vel_rpccall.h. Get and
 * New return what the call yields, while Put, Lock and Unlock return nothing. ChangeLocked hands
 * this object to a helper that runs the locked edit.
 */
#include "rpc/api/rpc_groupslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_groupslib {

std::unique_ptr<TRpcGroup> TRpcGroups::Get(int32_t id) {
  TRpcGroupsGet params(0);
  params.ID = id;
  return VelRpcCallForRecord(client_, "RpcGroups.Get", params);
}

int32_t TRpcGroups::New(const TRpcGroup& group) {
  return VelRpcCallWithRecord(client_, "RpcGroups.New", &TRpcGroupsNew::Group, group);
}

void TRpcGroups::Put(const TRpcGroup& group) {
  VelRpcCallWithRecordNoResult(client_, "RpcGroups.Put", &TRpcGroupsPut::Group, group);
}

void TRpcGroups::Lock(int32_t id) {
  VelRpcCallWithId<TRpcGroupsLock>(client_, "RpcGroups.Lock", id);
}

void TRpcGroups::Unlock(int32_t id) {
  VelRpcCallWithId<TRpcGroupsUnlock>(client_, "RpcGroups.Unlock", id);
}

// The helper is given this object rather than the client, so the lock sequence runs through the
// methods above.
void TRpcGroups::ChangeLocked(int32_t id, const std::function<void(TRpcGroup&)>& change) {
  VelRpcChangeLocked(*this, id, change);
}

}  // namespace rpc_groupslib
