/*
 * Wraps the server's GetServerInfo call, passing the caller's flag and returning the server-state
 * record the call yields.
 */
#include "rpc/api/rpc_infolib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_infolib {

std::unique_ptr<TRpcServerInfo> TRpcInfo::GetServerInfo(bool advancedFields) {
  TRpcInfoGetServerInfo params(0);
  params.AdvancedFields = advancedFields;
  return VelRpcCallForRecord(client_, "RpcInfo.GetServerInfo", params);
}

}  // namespace rpc_infolib
