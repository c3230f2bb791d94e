// Records, enumerations and parameter blocks of the server's SMTP accounts library (namespace
// scheme: see rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_smtpaccountslib {

// All enumerations here are uint8_t-based, and a {} field takes the first member, value 0, so a
// default TRpcSmtpAccount is ssInactive, saNone, seNo, sskAuto and skEmail.
enum class TRpcSmtpState : uint8_t { ssInactive, ssActive };
// Unlike the POP3 library's TRpcPop3Authenticate, value 0 here is saNone and saLogin is 1.
enum class TRpcSmtpAuthenticate : uint8_t { saNone, saLogin, saOAuth2 };
enum class TRpcSmtpEncrypt : uint8_t { seNo, seSSL, seSTARTTLS };
enum class TRpcSmtpSslKind : uint8_t {
  sskAuto,
  sskSslv2,
  sskSslv3,
  sskTlsv1,
  sskTlsv11,
  sskTlsv12
};
enum class TRpcSmtpKind : uint8_t { skEmail, skFax, skLetter };
// These are elements of TRpcSmtpFlags, so any combination of the two members can be set, from none
// to both.
enum class TRpcSmtpFlag : uint8_t { sfOverwriteFrom, sfOverwriteTo };
enum class TRpcLockState : uint8_t { lsUnlocked, lsModified, lsLocked };

using TRpcSmtpFlags = TVelSet<TRpcSmtpFlag>;

}  // namespace rpc_smtpaccountslib

// Each registration names its enumeration's last member, e.g. saOAuth2, value 2, for
// TRpcSmtpAuthenticate.
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpState, ssActive)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpAuthenticate, saOAuth2)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpEncrypt, seSTARTTLS)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpSslKind, sskTlsv12)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpKind, skLetter)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcSmtpFlag, sfOverwriteTo)
VEL_RPC_ENUM(rpc_smtpaccountslib::TRpcLockState, lsLocked)

namespace rpc_smtpaccountslib {

class TRpcLockData : public TVelRpcItem {
 public:
  TRpcLockState LockState{};
  int32_t UserRef = 0;
  std::string UserName;
  VEL_RPC_RECORD(TRpcLockData, TVelRpcItem)
};

// An account the server sends outgoing mail through.
class TRpcSmtpAccount : public TVelRpcItem {
 public:
  // Zero by default; New reads the account through a const reference, so the new ID comes back as
  // New's return value.
  int32_t ID = 0;
  std::string Name;
  TRpcSmtpState State{};
  std::string Host;
  int32_t Port = 0;
  int32_t Timeout = 0;
  int32_t MaxSize = 0;
  TRpcSmtpAuthenticate Authenticate{};
  TRpcSmtpEncrypt Encrypt{};
  TRpcSmtpSslKind SslKind{};
  std::string Username;
  std::string Password;
  TRpcSmtpKind Kind{};
  std::string Filter;
  std::string FilterRecipients;
  TRpcSmtpFlags Flags;
  std::string FromOverwrite;
  std::string ToOverwrite;
  int32_t ErrorCount = 0;
  std::string Message;
  TVelNested<TRpcLockData> LockData;
  TDateTime Created;
  TDateTime Modified;
  VEL_RPC_RECORD(TRpcSmtpAccount, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcSmtpAccountsNew : public TVelRpcParameters {
 public:
  // SmtpAccount holds the record that New sends, and Return is the int32_t result field, which
  // stays 0 until it is set.
  TVelNested<TRpcSmtpAccount> SmtpAccount;
  int32_t Return = 0;
  VEL_RPC_PARAMS(TRpcSmtpAccountsNew)
};

// Pairs an account ID with its TRpcLockData, and the field table lists them in that order.
class TRpcSmtpAccountsLockStateChanged : public TVelRpcParameters {
 public:
  int32_t ID = 0;
  TVelNested<TRpcLockData> LockData;
  VEL_RPC_PARAMS(TRpcSmtpAccountsLockStateChanged)
};

}  // namespace rpc_smtpaccountslib
