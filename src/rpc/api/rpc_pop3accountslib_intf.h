// The POP3 accounts library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_pop3accountslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_pop3accountslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcPop3Accounts {
 public:
  explicit TRpcPop3Accounts(TVelRpcClient& client) : client_(client) {}

  // "RpcPop3Accounts.New": the ID of the new POP3 account.
  int32_t New(const TRpcPop3Account& account);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_pop3accountslib
