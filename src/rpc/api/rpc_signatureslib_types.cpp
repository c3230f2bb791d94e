#include "rpc/api/rpc_signatureslib_types.h"

namespace rpc_signatureslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcSignatureGroup,
  VEL_FIELD(GroupRef),
  VEL_FIELD(DefaultKinds))

VEL_RPC_FIELDS(TRpcSignature,
  VEL_FIELD(ID),
  VEL_FIELD(Kinds),
  VEL_FIELD(Groups),
  VEL_FIELD(WorkSpace),
  VEL_FIELD(Name),
  VEL_FIELD(HtmlData),
  VEL_FIELD(TextData),
  VEL_FIELD(Synchronisation),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcSignaturesNew,
  VEL_FIELD(Signature),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcSignaturesLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_signatureslib
