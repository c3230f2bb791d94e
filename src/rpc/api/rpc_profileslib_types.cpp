#include "rpc/api/rpc_profileslib_types.h"

namespace rpc_profileslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcItemFormat,
  VEL_FIELD(New),
  VEL_FIELD(Answer),
  VEL_FIELD(Forward))

VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcProfile,
  VEL_FIELD(ID),
  VEL_FIELD(UserRefs),
  VEL_FIELD(Name),
  VEL_FIELD(SystemRights),
  VEL_FIELD(PersonalRights),
  VEL_FIELD(DownFileExts),
  VEL_FIELD(UpFileExts),
  VEL_FIELD(ItemFormats),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcProfilesNew,
  VEL_FIELD(Profile),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcProfilesLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_profileslib
