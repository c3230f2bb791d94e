#include "rpc/api/rpc_textblockslib_types.h"

namespace rpc_textblockslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcTextBlock,
  VEL_FIELD(ID),
  VEL_FIELD(ParentRef),
  VEL_FIELD(CategoryRefs),
  VEL_FIELD(WorkSpace),
  VEL_FIELD(Name),
  VEL_FIELD(Path),
  VEL_FIELD(KeyWords),
  VEL_FIELD(AutoText),
  VEL_FIELD(ShortCut),
  VEL_FIELD(Subject),
  VEL_FIELD(HtmlData),
  VEL_FIELD(HtmlVariables),
  VEL_FIELD(TextData),
  VEL_FIELD(TextVariables),
  VEL_FIELD(Synchronisation),
  VEL_FIELD(LockData),
  VEL_FIELD(UsedCount),
  VEL_FIELD(LastUsed),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcTextBlocksNew,
  VEL_FIELD(TextBlock),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcTextBlocksLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_textblockslib
