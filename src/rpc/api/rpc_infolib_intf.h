// The info library's remote methods.
#pragma once

#include <memory>

#include "rpc/api/rpc_infolib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_infolib {

// Calls through a client it does not own; records returned become the caller's.
class TRpcInfo {
 public:
  explicit TRpcInfo(TVelRpcClient& client) : client_(client) {}

  // "RpcInfo.GetServerInfo".
  std::unique_ptr<TRpcServerInfo> GetServerInfo(bool advancedFields);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_infolib
