#include "rpc/api/rpc_categorieslib_types.h"

namespace rpc_categorieslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcCategory,
  VEL_FIELD(ID),
  VEL_FIELD(FilterRefs),
  VEL_FIELD(GroupRefs),
  VEL_FIELD(UserRefs),
  VEL_FIELD(TopicRefs),
  VEL_FIELD(ColorRefs),
  VEL_FIELD(TextBlockRefs),
  VEL_FIELD(Name),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcCategoriesNew,
  VEL_FIELD(Category),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcCategoriesLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_categorieslib
