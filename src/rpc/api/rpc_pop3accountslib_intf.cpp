/*
 * Sends "RpcPop3Accounts.New" with the given account through the borrowed client and returns the
 * server's int32_t result.
 */
#include "rpc/api/rpc_pop3accountslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_pop3accountslib {

int32_t TRpcPop3Accounts::New(const TRpcPop3Account& account) {
  return VelRpcCallWithRecord(client_, "RpcPop3Accounts.New", &TRpcPop3AccountsNew::Pop3Account,
                              account);
}

}  // namespace rpc_pop3accountslib
