// Records, enumerations and parameter blocks of the server's categories library (namespace scheme:
// see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_categorieslib {

enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

}  // namespace rpc_categorieslib

VEL_RPC_ENUM(rpc_categorieslib::TRpcLockState, lsLocked)

namespace rpc_categorieslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// A category grants its users access to the listed filters, groups, topics, colours and text
// blocks.
class TRpcCategory : public TVelRpcItem {
 public:
  int32_t ID = 0;
  TVelNested<TVelRpcIntegerArray> FilterRefs;
  TVelNested<TVelRpcIntegerArray> GroupRefs;
  TVelNested<TVelRpcIntegerArray> UserRefs;
  TVelNested<TVelRpcIntegerArray> TopicRefs;
  TVelNested<TVelRpcIntegerArray> ColorRefs;
  TVelNested<TVelRpcIntegerArray> TextBlockRefs;
  std::string Name;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcCategory, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcCategoriesNew : public TVelRpcParameters {
 public:
  TVelNested<TRpcCategory> Category;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcCategoriesNew)
};

class TRpcCategoriesLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcCategoriesLockStateChanged)
};

}  // namespace rpc_categorieslib
