/*
 * Sends "RpcProfiles.New" with the given profile through the borrowed client and returns its
 * int32_t result.
 */
#include "rpc/api/rpc_profileslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_profileslib {

int32_t TRpcProfiles::New(const TRpcProfile& profile) {
  return VelRpcCallWithRecord(client_, "RpcProfiles.New", &TRpcProfilesNew::Profile, profile);
}

}  // namespace rpc_profileslib
