// Records, enumerations and parameter blocks of the server's topics library (namespace scheme: see
// rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_topicslib {

// Not the groups library's enumeration of the same name: there is no wsShared, 3 is wsForeign.
enum class TRpcWorkSpace : uint8_t { wsSystem, wsForbidden, wsPersonal, wsForeign };
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

}  // namespace rpc_topicslib

VEL_RPC_ENUM(rpc_topicslib::TRpcWorkSpace, wsForeign)
VEL_RPC_ENUM(rpc_topicslib::TRpcLockState, lsLocked)

namespace rpc_topicslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

class TRpcTopic : public TVelRpcItem {
 public:
  int32_t ID = 0;
  int32_t ParentRef = 0;
  TVelNested<TVelRpcIntegerArray> CategoryRefs;
  int32_t Order = 0;
  TRpcWorkSpace WorkSpace{};
  std::string Name;
  std::string Path;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcTopic, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcTopicsGet : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcTopic> Return;
  VEL_RPC_PARAMS(TRpcTopicsGet)
};

class TRpcTopicsNew : public TVelRpcParameters {
 public:
  TVelNested<TRpcTopic> Topic;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcTopicsNew)
};

class TRpcTopicsPut : public TVelRpcParameters {
 public:
  TVelNested<TRpcTopic> Topic;
  VEL_RPC_PARAMS(TRpcTopicsPut)
};

class TRpcTopicsLock : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  VEL_RPC_PARAMS(TRpcTopicsLock)
};

class TRpcTopicsUnlock : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  VEL_RPC_PARAMS(TRpcTopicsUnlock)
};

class TRpcTopicsLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcTopicsLockStateChanged)
};

}  // namespace rpc_topicslib
