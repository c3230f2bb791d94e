#include "rpc/api/rpc_groupslib_types.h"

namespace rpc_groupslib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcLockData,
  VEL_FIELD(LockState),
  VEL_FIELD(UserRef),
  VEL_FIELD(UserName))

VEL_RPC_FIELDS(TRpcGroupSignatures,
  VEL_FIELD(EmailSignatureRef),
  VEL_FIELD(FaxSignatureRef),
  VEL_FIELD(LetterSignatureRef),
  VEL_FIELD(MessageSignatureRef),
  VEL_FIELD(CallSignatureRef),
  VEL_FIELD(AppointmentSignatureRef),
  VEL_FIELD(TaskSignatureRef),
  VEL_FIELD(NoteSignatureRef),
  VEL_FIELD(ContactSignatureRef),
  VEL_FIELD(FileSignatureRef))

VEL_RPC_FIELDS(TRpcGroup,
  VEL_FIELD(ID),
  VEL_FIELD(ParentRef),
  VEL_FIELD(CategoryRefs),
  VEL_FIELD(UserRefs),
  VEL_FIELD(Signatures),
  VEL_FIELD(Order),
  VEL_FIELD(WorkSpace),
  VEL_FIELD(Name),
  VEL_FIELD(Path),
  VEL_FIELD(Email),
  VEL_FIELD(Phone),
  VEL_FIELD(Fax),
  VEL_FIELD(Mobile),
  VEL_FIELD(PostalAddress),
  VEL_FIELD(Message),
  VEL_FIELD(ForceTopic),
  VEL_FIELD(LockData),
  VEL_FIELD(Created),
  VEL_FIELD(Modified))

VEL_RPC_FIELDS(TRpcGroupsGet,
  VEL_FIELD(ID),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcGroupsNew,
  VEL_FIELD(Group),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcGroupsPut,
  VEL_FIELD(Group))

VEL_RPC_FIELDS(TRpcGroupsLock,
  VEL_FIELD(ID))

VEL_RPC_FIELDS(TRpcGroupsUnlock,
  VEL_FIELD(ID))

VEL_RPC_FIELDS(TRpcGroupsLockStateChanged,
  VEL_FIELD(ID),
  VEL_FIELD(LockData))
// clang-format on

}  // namespace rpc_groupslib
