// The signatures library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_signatureslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_signatureslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcSignatures {
 public:
  explicit TRpcSignatures(TVelRpcClient& client) : client_(client) {}

  // "RpcSignatures.New": the ID of the new signature.
  int32_t New(const TRpcSignature& signature);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_signatureslib
