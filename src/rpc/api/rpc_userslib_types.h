// Records, lists, enumerations and parameter blocks of the server's users library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_userslib {

// Every enumeration here is stored in one byte and numbered from 0 in declaration order, so osDND
// is 3 and lsLocked is 2. A member initialized with {} starts at the first value.
enum class TRpcUserState : uint8_t { usInactive, usActive };
enum class TRpcUse2fa : uint8_t { u2faNo, u2faYes };
enum class TRpcOnlineState : uint8_t { osOffline, osAvailable, osOnline, osDND };
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };
enum class TRpcFormatNew : uint8_t { fnText, fnHtml };
enum class TRpcFormatAnswer : uint8_t { faText, faHtml, faAutomatic };
enum class TRpcFormatForward : uint8_t { ffText, ffHtml, ffAutomatic };
// Ten kinds, from fikEmail at 0 to fikFile at 9.
enum class TRpcFormatItemKind : uint8_t {
  fikEmail,
  fikFax,
  fikLetter,
  fikMessage,
  fikCall,
  fikAppointment,
  fikTask,
  fikNote,
  fikContact,
  fikFile
};
enum class TRpcUserFieldVisible : uint8_t { ufvNo, ufvYes, ufvConditional };
enum class TRpcUserFieldDataType : uint8_t {
  ufdtString,
  ufdtInteger,
  ufdtInt64,
  ufdtBoolean,
  ufdtDateTime,
  ufdtFloat,
  ufdtBlob,
  ufdtCurrency,
  ufdtList
};

}  // namespace rpc_userslib

// Each registration names the last enumerator of its type, so it must stay the last one when
// values are appended above.
VEL_RPC_ENUM(rpc_userslib::TRpcUserState, usActive)
VEL_RPC_ENUM(rpc_userslib::TRpcUse2fa, u2faYes)
VEL_RPC_ENUM(rpc_userslib::TRpcOnlineState, osDND)
VEL_RPC_ENUM(rpc_userslib::TRpcLockState, lsLocked)
VEL_RPC_ENUM(rpc_userslib::TRpcFormatNew, fnHtml)
VEL_RPC_ENUM(rpc_userslib::TRpcFormatAnswer, faAutomatic)
VEL_RPC_ENUM(rpc_userslib::TRpcFormatForward, ffAutomatic)
VEL_RPC_ENUM(rpc_userslib::TRpcFormatItemKind, fikFile)
VEL_RPC_ENUM(rpc_userslib::TRpcUserFieldVisible, ufvConditional)
VEL_RPC_ENUM(rpc_userslib::TRpcUserFieldDataType, ufdtList)

namespace rpc_userslib {

// Four fields here; the profiles library's record of the same name has no Kind.
class TRpcItemFormat : public TVelRpcItem {
 public:
  // All four start at their first value, which is the text formats and fikEmail.
  TRpcFormatNew New{};
  TRpcFormatAnswer Answer{};
  TRpcFormatForward Forward{};
  TRpcFormatItemKind Kind{};
  VEL_RPC_RECORD(TRpcItemFormat, TVelRpcItem)
};

// A list whose entries are TRpcItemFormat records; TRpcUserInfo.ItemFormats nests one.
class TRpcItemFormatList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcItemFormatList, TRpcItemFormat)
};

// Members of every record and parameter block here follow the VEL_RPC_FIELDS order in
// rpc_userslib_types.cpp one for one, so a new member belongs in both places at the same position.
class TRpcUserApiKey : public TVelRpcItem {
 public:
  std::string Token;
  std::string Name;
  TDateTime Created;
  VEL_RPC_RECORD(TRpcUserApiKey, TVelRpcItem)
};

class TRpcUserApiKeyList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcUserApiKeyList, TRpcUserApiKey)
};

class TRpcUserFieldItem : public TVelRpcItem {
 public:
  // Integer members start at 0 and bools at false until a response is read into the record.
  int32_t FieldRef = 0;
  std::string Name;
  std::string Description;
  TRpcUserFieldVisible Visible{};
  std::string Condition;
  bool Highlight = false;
  bool ReadOnly = false;
  TRpcUserFieldDataType DataType{};
  std::string Validation;
  std::string Values;
  std::string Regex;
  std::string DisplayFormat;
  std::string Value;
  VEL_RPC_RECORD(TRpcUserFieldItem, TVelRpcItem)
};

class TRpcUserFieldList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcUserFieldList, TRpcUserFieldItem)
};

// This same record is carried as the LockData of TRpcUser and of the lock-state event block.
class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// Get returns this record and New sends it. For New the parameter block points at the caller's
// record through VelBorrowParameter and does not copy it.
class TRpcUser : public TVelRpcItem {
 public:
  // Stays 0 on a record built locally, because New reports the server's ID as its result and not
  // in this field.
  int32_t ID = 0;
  int32_t ProfileRef = 0;
  std::string ProfileName;
  // Nested members may hold no object at all; EnsureVelRpcNested creates one when a caller needs
  // it.
  TVelNested<TVelRpcIntegerArray> CategoryRefs;
  TRpcUserState State{};
  std::string Username;
  std::string Password;
  std::string FormattedName;
  int32_t SupervisorRef = 0;
  TRpcUse2fa Use2fa{};
  std::string Totp;
  TVelNested<TRpcUserApiKeyList> ApiKeys;
  TVelRpcBinary Signature;
  TVelRpcBinary Picture;
  TRpcOnlineState OnlineState{};
  TVelNested<TRpcUserFieldList> UserFields;
  TDateTime Login;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcUser, TVelRpcItem)
};

// The signed-in user as the server sees the connection.
class TRpcUserInfo : public TVelRpcItem {
 public:
  // The signed-in user's ID. GetUserInfo takes no argument, so this is how a caller learns it.
  int32_t ID = 0;
  std::string Token;
  TVelNested<TVelRpcStringArray> SystemRights;
  TVelNested<TVelRpcStringArray> PersonalRights;
  TVelNested<TVelRpcStringArray> DownFileExts;
  TVelNested<TVelRpcStringArray> UpFileExts;
  // One TRpcItemFormat per entry.
  TVelNested<TRpcItemFormatList> ItemFormats;
  std::string Username;
  std::string FormattedName;
  TVelRpcBinary Signature;
  TVelRpcBinary Picture;
  TRpcOnlineState OnlineState{};
  TVelNested<TRpcUserFieldList> UserFields;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcUserInfo, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcUsersGet : public TVelRpcParameters {
 public:
  // ID is written to the request and Return is read from the response. VelRpcCallForRecord
  // releases Return to the caller; otherwise it is freed with the block.
  int32_t ID = 0;
  TVelNested<TRpcUser> Return;
  VEL_RPC_PARAMS(TRpcUsersGet)
};

// Has no input member, because the server answers for the signed-in user.
class TRpcUsersGetUserInfo : public TVelRpcParameters {
 public:
  TVelNested<TRpcUserInfo> Return;
  VEL_RPC_PARAMS(TRpcUsersGetUserInfo)
};

class TRpcUsersNew : public TVelRpcParameters {
 public:
  // Points at the caller's record only for the length of the call.
  TVelNested<TRpcUser> User;
  // Receives the ID of the new account.
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcUsersNew)
};

// None of this block or the two event blocks after it is listed in the VelRpcMethods table.
class TRpcUsersLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcUsersLockStateChanged)
};

class TRpcUsersOnlineStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TRpcOnlineState OnlineState{};
  TDateTime Login;
  VEL_RPC_PARAMS(TRpcUsersOnlineStateChanged)
};

class TRpcUsersUserKicked : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  std::string ClientName;
  VEL_RPC_PARAMS(TRpcUsersUserKicked)
};

}  // namespace rpc_userslib
