/*
 * Sends "RpcSignatures.New" with the given signature through the borrowed client and returns its
 * int32_t result.
 */
#include "rpc/api/rpc_signatureslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_signatureslib {

int32_t TRpcSignatures::New(const TRpcSignature& signature) {
  return VelRpcCallWithRecord(client_, "RpcSignatures.New", &TRpcSignaturesNew::Signature,
                              signature);
}

}  // namespace rpc_signatureslib
