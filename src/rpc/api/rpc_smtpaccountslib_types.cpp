#include "rpc/api/rpc_smtpaccountslib_types.h"

namespace rpc_smtpaccountslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcSmtpAccount,
  VEL_FIELD(ID),
  VEL_FIELD(Name),
  VEL_FIELD(State),
  VEL_FIELD(Host),
  VEL_FIELD(Port),
  VEL_FIELD(Timeout),
  VEL_FIELD(MaxSize),
  VEL_FIELD(Authenticate),
  VEL_FIELD(Encrypt),
  VEL_FIELD(SslKind),
  VEL_FIELD(Username),
  VEL_FIELD(Password),
  VEL_FIELD(Kind),
  VEL_FIELD(Filter),
  VEL_FIELD(FilterRecipients),
  VEL_FIELD(Flags),
  VEL_FIELD(FromOverwrite),
  VEL_FIELD(ToOverwrite),
  VEL_FIELD(ErrorCount),
  VEL_FIELD(Message),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcSmtpAccountsNew,
  VEL_FIELD(SmtpAccount),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcSmtpAccountsLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_smtpaccountslib
