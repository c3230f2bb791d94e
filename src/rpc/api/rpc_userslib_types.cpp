#include "rpc/api/rpc_userslib_types.h"

namespace rpc_userslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcItemFormat,
  VEL_FIELD(New),
  VEL_FIELD(Answer),
  VEL_FIELD(Forward),
  VEL_FIELD(Kind))

VEL_RPC_FIELDS(TRpcUserApiKey,
  VEL_FIELD(Token),
  VEL_FIELD(Name),
  VEL_FIELD(Created))

VEL_RPC_FIELDS(TRpcUserFieldItem,
  VEL_FIELD(FieldRef),
  VEL_FIELD(Name),
  VEL_FIELD(Description),
  VEL_FIELD(Visible),
  VEL_FIELD(Condition),
  VEL_FIELD(Highlight),
  VEL_FIELD(ReadOnly),
  VEL_FIELD(DataType),
  VEL_FIELD(Validation),
  VEL_FIELD(Values),
  VEL_FIELD(Regex),
  VEL_FIELD(DisplayFormat),
  VEL_FIELD(Value))

VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcUser,
  VEL_FIELD(ID),
  VEL_FIELD(ProfileRef),
  VEL_FIELD(ProfileName),
  VEL_FIELD(CategoryRefs),
  VEL_FIELD(State),
  VEL_FIELD(Username),
  VEL_FIELD(Password),
  VEL_FIELD(FormattedName),
  VEL_FIELD(SupervisorRef),
  VEL_FIELD(Use2fa),
  VEL_FIELD(Totp),
  VEL_FIELD(ApiKeys),
  VEL_FIELD(Signature),
  VEL_FIELD(Picture),
  VEL_FIELD(OnlineState),
  VEL_FIELD(UserFields),
  VEL_FIELD(Login),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcUserInfo,
  VEL_FIELD(ID),
  VEL_FIELD(Token),
  VEL_FIELD(SystemRights),
  VEL_FIELD(PersonalRights),
  VEL_FIELD(DownFileExts),
  VEL_FIELD(UpFileExts),
  VEL_FIELD(ItemFormats),
  VEL_FIELD(Username),
  VEL_FIELD(FormattedName),
  VEL_FIELD(Signature),
  VEL_FIELD(Picture),
  VEL_FIELD(OnlineState),
  VEL_FIELD(UserFields),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcUsersGet,
  VEL_FIELD(ID),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcUsersGetUserInfo,
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcUsersNew,
  VEL_FIELD(User),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcUsersLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))

VEL_RPC_FIELDS(TRpcUsersOnlineStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(OnlineState),
  VEL_FIELD(Login))

VEL_RPC_FIELDS(TRpcUsersUserKicked,
  VEL_FIELD(ID),
  VEL_FIELD(ClientName))
// clang-format on

}  // namespace rpc_userslib
