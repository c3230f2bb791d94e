// Records, enumerations and parameter blocks of the server's text blocks library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_textblockslib {

// 1 is wsForbidden here (in the signatures library 1 is wsPersonal).
enum class TRpcWorkSpace : uint8_t { wsSystem, wsForbidden, wsPersonal, wsForeign };
// Which of the two forms (HTML, text) follows the other.
enum class TRpcSynchronisation : uint8_t { sNo, sHtml, sText };
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

}  // namespace rpc_textblockslib

VEL_RPC_ENUM(rpc_textblockslib::TRpcWorkSpace, wsForeign)
VEL_RPC_ENUM(rpc_textblockslib::TRpcSynchronisation, sText)
VEL_RPC_ENUM(rpc_textblockslib::TRpcLockState, lsLocked)

namespace rpc_textblockslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

class TRpcTextBlock : public TVelRpcItem {
 public:
  int32_t ID = 0;
  int32_t ParentRef = 0;
  TVelNested<TVelRpcIntegerArray> CategoryRefs;
  TRpcWorkSpace WorkSpace{};
  std::string Name;
  std::string Path;
  std::string KeyWords;
  std::string AutoText;
  std::string ShortCut;
  std::string Subject;
  TVelRpcBinary HtmlData;
  TVelNested<TVelRpcStringArray> HtmlVariables;
  std::string TextData;
  TVelNested<TVelRpcStringArray> TextVariables;
  TRpcSynchronisation Synchronisation{};
  TVelNested<TRpcLockData> LockData;
  int32_t UsedCount = 0;
  TDateTime LastUsed;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcTextBlock, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcTextBlocksNew : public TVelRpcParameters {
 public:
  TVelNested<TRpcTextBlock> TextBlock;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcTextBlocksNew)
};

class TRpcTextBlocksLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcTextBlocksLockStateChanged)
};

}  // namespace rpc_textblockslib
