// The profiles library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_profileslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_profileslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcProfiles {
 public:
  explicit TRpcProfiles(TVelRpcClient& client) : client_(client) {}

  // "RpcProfiles.New": the ID of the new profile.
  int32_t New(const TRpcProfile& profile);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_profileslib
