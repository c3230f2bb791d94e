// The categories library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_categorieslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_categorieslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcCategories {
 public:
  explicit TRpcCategories(TVelRpcClient& client) : client_(client) {}

  // "RpcCategories.New": the ID of the new category.
  int32_t New(const TRpcCategory& category);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_categorieslib
