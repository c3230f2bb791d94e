// The items library's remote methods.
#pragma once

#include <cstdint>

#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/client/vel_rpcclient.h"

namespace rpc_itemslib {

// Calls through a client it does not own; records passed in stay the caller's.
class TRpcItems {
 public:
  explicit TRpcItems(TVelRpcClient& client) : client_(client) {}

  // "RpcItems.New": the ID of the new item.
  int32_t New(const TRpcDetailedItem& item, bool createLocked);
  // "RpcItems.Import": the same parameters as New; the ID of the new item.
  int32_t Import(const TRpcDetailedItem& item, bool createLocked);
  // "RpcItems.Unlock".
  void Unlock(int32_t id);

 private:
  TVelRpcClient& client_;
};

}  // namespace rpc_itemslib
