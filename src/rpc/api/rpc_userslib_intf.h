// The users library's remote methods.
#pragma once

#include <cstdint>
#include <memory>

#include "rpc/api/rpc_userslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_userslib {

// Calls through a client it does not own; records passed in stay the caller's, records returned
// become the caller's.
class TRpcUsers {
 public:
  explicit TRpcUsers(TVelRpcClient& client) : client_(client) {}

  // "RpcUsers.Get".
  std::unique_ptr<TRpcUser> Get(int32_t id);
  // "RpcUsers.GetUserInfo": the signed-in user.
  std::unique_ptr<TRpcUserInfo> GetUserInfo();
  // "RpcUsers.New": the ID of the new account.
  int32_t New(const TRpcUser& user);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_userslib
