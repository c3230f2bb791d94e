/*
 * Sends "RpcSmtpAccounts.New" with the given account through the borrowed client and returns the
 * server's int32_t result.
 */
#include "rpc/api/rpc_smtpaccountslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_smtpaccountslib {

int32_t TRpcSmtpAccounts::New(const TRpcSmtpAccount& account) {
  return VelRpcCallWithRecord(client_, "RpcSmtpAccounts.New", &TRpcSmtpAccountsNew::SmtpAccount,
                              account);
}

}  // namespace rpc_smtpaccountslib
