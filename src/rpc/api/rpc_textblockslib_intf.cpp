/*
 * Sends "RpcTextBlocks.New" with the given text block through the borrowed client and returns its
 * int32_t result.
 */
#include "rpc/api/rpc_textblockslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_textblockslib {

int32_t TRpcTextBlocks::New(const TRpcTextBlock& textBlock) {
  return VelRpcCallWithRecord(client_, "RpcTextBlocks.New", &TRpcTextBlocksNew::TextBlock,
                              textBlock);
}

}  // namespace rpc_textblockslib
