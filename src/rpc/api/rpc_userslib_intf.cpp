/*
 * Sends the users library's Get, GetUserInfo and New calls over a borrowed client; the Get calls
 * return owned records, and New returns an int32_t.
 */
#include "rpc/api/rpc_userslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_userslib {

std::unique_ptr<TRpcUser> TRpcUsers::Get(int32_t id) {
  TRpcUsersGet params(0);
  params.ID = id;
  return VelRpcCallForRecord(client_, "RpcUsers.Get", params);
}

std::unique_ptr<TRpcUserInfo> TRpcUsers::GetUserInfo() {
  // There is nothing to fill, so the block goes out exactly as it was constructed.
  TRpcUsersGetUserInfo params(0);
  return VelRpcCallForRecord(client_, "RpcUsers.GetUserInfo", params);
}

int32_t TRpcUsers::New(const TRpcUser& user) {
  return VelRpcCallWithRecord(client_, "RpcUsers.New", &TRpcUsersNew::User, user);
}

}  // namespace rpc_userslib
