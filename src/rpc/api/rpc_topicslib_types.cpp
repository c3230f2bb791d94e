#include "rpc/api/rpc_topicslib_types.h"

namespace rpc_topicslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcTopic,
  VEL_FIELD(ID),
  VEL_FIELD(ParentRef),
  VEL_FIELD(CategoryRefs),
  VEL_FIELD(Order),
  VEL_FIELD(WorkSpace),
  VEL_FIELD(Name),
  VEL_FIELD(Path),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcTopicsGet,
  VEL_FIELD(ID),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcTopicsNew,
  VEL_FIELD(Topic),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcTopicsPut,
  VEL_FIELD(Topic))

VEL_RPC_FIELDS(TRpcTopicsLock,
  VEL_FIELD(ID))

VEL_RPC_FIELDS(TRpcTopicsUnlock,
  VEL_FIELD(ID))

VEL_RPC_FIELDS(TRpcTopicsLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_topicslib
