// Records, enumerations and parameter blocks of the server's POP3 accounts library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_pop3accountslib {

// Every enumeration here is uint8_t-based, and a field initialised with {} takes the first member,
// value 0, so a default TRpcPop3Account is psInactive, ppPop3, pdYes, peNo, pskAuto, paLogin and
// poAuto.
enum class TRpcPop3State : uint8_t { psInactive, psActive };
enum class TRpcPop3Protocol : uint8_t { ppPop3, ppImap4 };
enum class TRpcPop3Delete : uint8_t { pdYes, pdNo, pdDelayed };
enum class TRpcPop3Kind : uint8_t { pkEmail, pkFax, pkLetter };
// These are elements of the set type TRpcPop3Flags, so an account can carry any combination of
// these 11 flags, and an empty set means none of them.
enum class TRpcPop3Flag : uint8_t {
  pfAssignSubject,
  pfAssignContent,
  pfExtractIdentifier,
  pfOverwriteFrom,
  pfOverwriteTo,
  pfSplitLetter,
  pfNoSpam,
  pfConvertToBW,
  pfUseDithering,
  pfSplitLetterAttachments,
  pfNoVirus
};
enum class TRpcPop3Encrypt : uint8_t { peNo, peSSL, peSTARTTLS };
enum class TRpcPop3SslKind : uint8_t {
  pskAuto,
  pskSslv2,
  pskSslv3,
  pskTlsv1,
  pskTlsv11,
  pskTlsv12
};
enum class TRpcPop3Authenticate : uint8_t { paLogin, paAPop, paOAuth2 };
enum class TRpcPop3Ocr : uint8_t { poAuto, poSections, poDisabled };
// Each shown library declares its own TRpcLockState with these three members; as distinct enum
// class types they do not convert into one another.
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

using TRpcPop3Flags = TVelSet<TRpcPop3Flag>;

}  // namespace rpc_pop3accountslib

// Each registration names its enumeration's last member, e.g. psActive for TRpcPop3State;
// appending a member leaves that name no longer last unless this line changes too.
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3State, psActive)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Protocol, ppImap4)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Delete, pdDelayed)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Kind, pkLetter)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Flag, pfNoVirus)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Encrypt, peSTARTTLS)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3SslKind, pskTlsv12)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Authenticate, paOAuth2)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcPop3Ocr, poDisabled)
VEL_RPC_ENUM(rpc_pop3accountslib::TRpcLockState, lsLocked)

namespace rpc_pop3accountslib {

// Its wire order is the VEL_RPC_FIELDS table in the types .cpp file, which lists LockState,
// UserRef and UserName in the order declared here.
class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// A POP3 or IMAP4 mailbox the server fetches incoming mail from.
class TRpcPop3Account : public TVelRpcItem {
 public:
  // Zero on a default-constructed account; New takes the account by const reference, so the
  // server's new ID comes back as New's return value, not here.
  int32_t ID = 0;
  std::string Name;
  TRpcPop3State State{};
  std::string Host;
  int32_t Port = 0;
  std::string Mailbox;
  TRpcPop3Protocol Protocol{};
  int32_t Timeout = 0;
  int32_t MaxSize = 0;
  std::string Username;
  std::string Password;
  TRpcPop3Delete Delete{};
  int32_t DeleteAge = 0;
  bool DeleteSync = false;
  TRpcPop3Kind Kind{};
  TRpcPop3Flags Flags;
  TRpcPop3Encrypt Encrypt{};
  TRpcPop3SslKind SslKind{};
  TRpcPop3Authenticate Authenticate{};
  int32_t Interval = 0;
  std::string FromOverwrite;
  std::string ToOverwrite;
  TRpcPop3Ocr Ocr{};
  TVelRpcBinary EditorData;
  TVelRpcBinary OcrData;
  int32_t PageAngle = 0;
  double PageTreshold = 0;  // a plain Float, not a date-time
  int32_t ErrorCount = 0;
  std::string Message;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcPop3Account, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcPop3AccountsNew : public TVelRpcParameters {
 public:
  // Pop3Account holds the record that New sends, and Return is the int32_t result field, which
  // stays 0 until it is set.
  TVelNested<TRpcPop3Account> Pop3Account;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcPop3AccountsNew)
};

class TRpcPop3AccountsLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcPop3AccountsLockStateChanged)
};

}  // namespace rpc_pop3accountslib
