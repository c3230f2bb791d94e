/*
 * Sends the caller's category record to the server's RpcCategories.New through the shared call
 * helper and returns the new category's ID.
 */
#include "rpc/api/rpc_categorieslib_intf.h"

#include "rpc/api/vel_rpccall.h"

namespace rpc_categorieslib {

int32_t TRpcCategories::New(const TRpcCategory& category) {
  return VelRpcCallWithRecord(client_, "RpcCategories.New", &TRpcCategoriesNew::Category, category);
}

}  // namespace rpc_categorieslib
