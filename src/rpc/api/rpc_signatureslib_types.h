// Records, lists, enumerations and parameter blocks of the server's signatures library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_signatureslib {

// Only three members here; 1 is wsPersonal (in the text blocks library 1 is wsForbidden).
enum class TRpcWorkSpace : uint8_t { wsSystem, wsPersonal, wsShared };
enum class TRpcSignatureKind : uint8_t {
  skEmail,
  skFax,
  skLetter,
  skMessage,
  skCall,
  skAppointment,
  skTask,
  skNote,
  skContact,
  skFile
};
// Which of the two forms (HTML, text) follows the other.
enum class TRpcSynchronisation : uint8_t { sNo, sHtml, sText };
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

using TRpcSignatureKinds = TVelSet<TRpcSignatureKind>;

}  // namespace rpc_signatureslib

VEL_RPC_ENUM(rpc_signatureslib::TRpcWorkSpace, wsShared)
VEL_RPC_ENUM(rpc_signatureslib::TRpcSignatureKind, skFile)
VEL_RPC_ENUM(rpc_signatureslib::TRpcSynchronisation, sText)
VEL_RPC_ENUM(rpc_signatureslib::TRpcLockState, lsLocked)

namespace rpc_signatureslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

class TRpcSignatureGroup : public TVelRpcItem {
 public:
  int32_t GroupRef = 0;
  TRpcSignatureKinds DefaultKinds;
  VEL_RPC_RECORD(TRpcSignatureGroup, TVelRpcItem)
};

class TRpcSignatureGroupList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcSignatureGroupList, TRpcSignatureGroup)
};

class TRpcSignature : public TVelRpcItem {
 public:
  int32_t ID = 0;
  TRpcSignatureKinds Kinds;
  TVelNested<TRpcSignatureGroupList> Groups;
  TRpcWorkSpace WorkSpace{};
  std::string Name;
  TVelRpcBinary HtmlData;
  std::string TextData;
  TRpcSynchronisation Synchronisation{};
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcSignature, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcSignaturesNew : public TVelRpcParameters {
 public:
  TVelNested<TRpcSignature> Signature;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcSignaturesNew)
};

class TRpcSignaturesLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcSignaturesLockStateChanged)
};

}  // namespace rpc_signatureslib
