// Records, enumerations and parameter blocks of the server's groups library (namespace scheme: see
// rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_groupslib {

// Not the topics library's enumeration of the same name: here 3 is wsShared.
enum class TRpcWorkSpace : uint8_t { wsSystem, wsForbidden, wsPersonal, wsShared, wsForeign };
// This has the same three values in the same order as the other libraries' TRpcLockState, yet it
// is a distinct scoped type, so converting between them needs an explicit cast.
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

}  // namespace rpc_groupslib

// The registrations sit at global scope between the two namespace blocks and name the fully
// qualified type. Each one gives its enumeration's last value, so a value appended to an
// enumeration must replace the argument here.
VEL_RPC_ENUM(rpc_groupslib::TRpcWorkSpace, wsForeign)
VEL_RPC_ENUM(rpc_groupslib::TRpcLockState, lsLocked)

namespace rpc_groupslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// IDs of the group's signatures, one per item kind.
class TRpcGroupSignatures : public TVelRpcItem {
 public:
  // The ten fields follow the order of rpc_itemslib::TRpcItemKind, ikEmail through ikFile, and
  // each defaults to 0.
  int32_t EmailSignatureRef = 0;
  int32_t FaxSignatureRef = 0;
  int32_t LetterSignatureRef = 0;
  int32_t MessageSignatureRef = 0;
  int32_t CallSignatureRef = 0;
  int32_t AppointmentSignatureRef = 0;
  int32_t TaskSignatureRef = 0;
  int32_t NoteSignatureRef = 0;
  int32_t ContactSignatureRef = 0;
  int32_t FileSignatureRef = 0;
  VEL_RPC_RECORD(TRpcGroupSignatures, TVelRpcItem)
};

// Declaration order matches the TRpcGroup table in rpc_groupslib_types.cpp, so a new field goes
// into both at the same position. WorkSpace{} starts as wsSystem, value 0.
class TRpcGroup : public TVelRpcItem {
 public:
  int32_t ID = 0;
  int32_t ParentRef = 0;
  TVelNested<TVelRpcIntegerArray> CategoryRefs;
  TVelNested<TVelRpcIntegerArray> UserRefs;
  TVelNested<TRpcGroupSignatures> Signatures;
  int32_t Order = 0;
  TRpcWorkSpace WorkSpace{};
  std::string Name;
  std::string Path;
  std::string Email;
  std::string Phone;
  std::string Fax;
  std::string Mobile;
  std::string PostalAddress;
  std::string Message;
  bool ForceTopic = false;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcGroup, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcGroupsGet : public TVelRpcParameters {
 public:
  // Get fills only ID; Return is the slot for the answer and has the same TRpcGroup type that Get
  // hands back.
  int32_t ID = 0;
  TVelNested<TRpcGroup> Return;
  VEL_RPC_PARAMS(TRpcGroupsGet)
};

class TRpcGroupsNew : public TVelRpcParameters {
 public:
  // New passes &TRpcGroupsNew::Group to the helper, so renaming this member means changing New
  // too; Return carries the new ID.
  TVelNested<TRpcGroup> Group;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcGroupsNew)
};

class TRpcGroupsPut : public TVelRpcParameters {
 public:
  TVelNested<TRpcGroup> Group;
  VEL_RPC_PARAMS(TRpcGroupsPut)
};

class TRpcGroupsLock : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  VEL_RPC_PARAMS(TRpcGroupsLock)
};

class TRpcGroupsUnlock : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  VEL_RPC_PARAMS(TRpcGroupsUnlock)
};

class TRpcGroupsLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcGroupsLockStateChanged)
};

}  // namespace rpc_groupslib
