/*
 * Forwards New and Import through one template, because both parameter blocks carry Item,
 * CreateLocked and Return, and sends Unlock as a bare ID call.
 */
#include "rpc/api/rpc_itemslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_itemslib {

namespace {

// TParams is TRpcItemsNew or TRpcItemsImport; a block lacking any of the three members used below
// fails to compile.
template <typename TParams>
int32_t SendItem(TVelRpcClient& client, const char* method, const TRpcDetailedItem& item,
                 bool createLocked) {
  TParams params(0);
  VelBorrowParameter(params.Item, item);
  params.CreateLocked = createLocked;
  VelRpcCall(client, method, params);
  // The block is local, so the ID is copied out of Return before the block goes out of scope.
  return params.Return;
}

}  // namespace

int32_t TRpcItems::New(const TRpcDetailedItem& item, bool createLocked) {
  return SendItem<TRpcItemsNew>(client_, "RpcItems.New", item, createLocked);
}

int32_t TRpcItems::Import(const TRpcDetailedItem& item, bool createLocked) {
  return SendItem<TRpcItemsImport>(client_, "RpcItems.Import", item, createLocked);
}

void TRpcItems::Unlock(int32_t id) {
  VelRpcCallWithId<TRpcItemsUnlock>(client_, "RpcItems.Unlock", id);
}

}  // namespace rpc_itemslib
