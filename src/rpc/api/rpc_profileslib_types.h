// Records, lists, enumerations and parameter blocks of the server's profiles library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_profileslib {

// Each enumeration here is uint8_t-based, and a field set with {} starts at the first member, so a
// default TRpcItemFormat is fnText, faText and ffText, and its lock data reads lsUnlocked.
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };
enum class TRpcFormatNew : uint8_t { fnText, fnHtml };
// Answer and forward add an automatic choice as value 2 that new items lack, since fnHtml, value
// 1, is TRpcFormatNew's last member.
enum class TRpcFormatAnswer : uint8_t { faText, faHtml, faAutomatic };
enum class TRpcFormatForward : uint8_t { ffText, ffHtml, ffAutomatic };

}  // namespace rpc_profileslib

// Each registration names its enumeration's last member, so TRpcFormatNew ends at fnHtml while the
// other two end at their automatic members.
VEL_RPC_ENUM(rpc_profileslib::TRpcLockState, lsLocked)
VEL_RPC_ENUM(rpc_profileslib::TRpcFormatNew, fnHtml)
VEL_RPC_ENUM(rpc_profileslib::TRpcFormatAnswer, faAutomatic)
VEL_RPC_ENUM(rpc_profileslib::TRpcFormatForward, ffAutomatic)

namespace rpc_profileslib {

// Three fields here; the users library's record of the same name adds Kind.
class TRpcItemFormat : public TVelRpcItem {
 public:
  TRpcFormatNew New{};
  TRpcFormatAnswer Answer{};
  TRpcFormatForward Forward{};
  VEL_RPC_RECORD(TRpcItemFormat, TVelRpcItem)
};

// A list of TRpcItemFormat records, carried in TRpcProfile::ItemFormats.
class TRpcItemFormatList : public TVelRpcStructArray {
 public:
  VEL_RPC_LIST(TRpcItemFormatList, TRpcItemFormat)
};

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

class TRpcProfile : public TVelRpcItem {
 public:
  int32_t ID = 0;
  // Six of the fields are nested lists: integer references in UserRefs, string lists for the
  // rights and file extensions, and item formats in ItemFormats.
  TVelNested<TVelRpcIntegerArray> UserRefs;
  std::string Name;
  TVelNested<TVelRpcStringArray> SystemRights;
  TVelNested<TVelRpcStringArray> PersonalRights;
  TVelNested<TVelRpcStringArray> DownFileExts;
  TVelNested<TVelRpcStringArray> UpFileExts;
  TVelNested<TRpcItemFormatList> ItemFormats;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcProfile, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcProfilesNew : public TVelRpcParameters {
 public:
  TVelNested<TRpcProfile> Profile;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcProfilesNew)
};

class TRpcProfilesLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcProfilesLockStateChanged)
};

}  // namespace rpc_profileslib
