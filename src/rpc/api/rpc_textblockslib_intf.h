// The text blocks library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_textblockslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_textblockslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcTextBlocks {
 public:
  explicit TRpcTextBlocks(TVelRpcClient& client) : client_(client) {}

  // "RpcTextBlocks.New": the ID of the new text block.
  int32_t New(const TRpcTextBlock& textBlock);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_textblockslib
