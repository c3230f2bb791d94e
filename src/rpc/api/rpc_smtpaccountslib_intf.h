// The SMTP accounts library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_smtpaccountslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_smtpaccountslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcSmtpAccounts {
 public:
  explicit TRpcSmtpAccounts(TVelRpcClient& client) : client_(client) {}

  // "RpcSmtpAccounts.New": the ID of the new SMTP account.
  int32_t New(const TRpcSmtpAccount& account);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_smtpaccountslib
