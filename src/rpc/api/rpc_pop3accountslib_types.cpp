#include "rpc/api/rpc_pop3accountslib_types.h"

namespace rpc_pop3accountslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcPop3Account,
  VEL_FIELD(ID),
  VEL_FIELD(Name),
  VEL_FIELD(State),
  VEL_FIELD(Host),
  VEL_FIELD(Port),
  VEL_FIELD(Mailbox),
  VEL_FIELD(Protocol),
  VEL_FIELD(Timeout),
  VEL_FIELD(MaxSize),
  VEL_FIELD(Username),
  VEL_FIELD(Password),
  VEL_FIELD(Delete),
  VEL_FIELD(DeleteAge),
  VEL_FIELD(DeleteSync),
  VEL_FIELD(Kind),
  VEL_FIELD(Flags),
  VEL_FIELD(Encrypt),
  VEL_FIELD(SslKind),
  VEL_FIELD(Authenticate),
  VEL_FIELD(Interval),
  VEL_FIELD(FromOverwrite),
  VEL_FIELD(ToOverwrite),
  VEL_FIELD(Ocr),
  VEL_FIELD(EditorData),
  VEL_FIELD(OcrData),
  VEL_FIELD(PageAngle),
  VEL_FIELD(PageTreshold),
  VEL_FIELD(ErrorCount),
  VEL_FIELD(Message),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcPop3AccountsNew,
  VEL_FIELD(Pop3Account),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcPop3AccountsLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_pop3accountslib
