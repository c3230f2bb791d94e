// The mail-account phases: POP3 incoming and SMTP outgoing channels, inactive and without
// passwords.
#include <algorithm>
#include <cstdint>

#include "engine/vel_convertthread.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_pop3accountslib_intf.h"
#include "rpc/api/rpc_smtpaccountslib_intf.h"
#include "text/vel_format.h"

namespace {

constexpr int32_t kAccountTimeout = 30;
constexpr int32_t kAccountMaxSize = 33554432;
constexpr int32_t kDeleteAgeSeconds = 604800;

}  // namespace

void TVelConvertThread::ConvertPop3Accounts() {
  using namespace rpc_pop3accountslib;
  static constexpr TPhase phase{"pop3 account", "TVelConverter.ConvertPop3Accounts",
                                "POP3 Konten konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tEingangskanalEmail\" WHERE "
        "\"Ticketsystem\".\"tEingangskanalEmail\".\"nProtokoll\"=1 ORDER BY "
        "\"Ticketsystem\".\"tEingangskanalEmail\".\"kEingangskanalEmail\";");
    query.Open();
    TRpcPop3Accounts accounts(client);
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertPop3Account", "POP3 Konto \"%s\" konvertieren..."),
              {query.FieldByName("cName").AsString()});
        },
        [&] {
          return VelFormat("Converting pop3 account \"%s\".....",
                           {query.FieldByName("cName").AsString()});
        },
        [&] {
          TRpcPop3Account account;
          account.Name = query.FieldByName("cName").AsString();
          account.State = TRpcPop3State::psInactive;
          account.Host = query.FieldByName("cServeradresse").AsString();
          account.Port = query.FieldByName("cServerport").AsInteger();
          account.Timeout = kAccountTimeout;
          account.MaxSize = kAccountMaxSize;
          account.Username = query.FieldByName("cBenutzername").AsString();
          account.Delete = TRpcPop3Delete::pdNo;
          account.DeleteAge = kDeleteAgeSeconds;
          account.DeleteSync = true;
          account.Kind = TRpcPop3Kind::pkEmail;
          account.Flags =
              TRpcPop3Flags{TRpcPop3Flag::pfAssignSubject, TRpcPop3Flag::pfAssignContent,
                            TRpcPop3Flag::pfExtractIdentifier};
          switch (query.FieldByName("cVerschluesselung").AsInteger()) {
            case 1:
              account.Encrypt = TRpcPop3Encrypt::peSTARTTLS;
              break;
            case 2:
              account.Encrypt = TRpcPop3Encrypt::peSSL;
              break;
            default:
              account.Encrypt = TRpcPop3Encrypt::peNo;
          }
          account.SslKind = TRpcPop3SslKind::pskAuto;
          account.Authenticate = TRpcPop3Authenticate::paLogin;
          const int64_t interval = int64_t{query.FieldByName("nIntervall").AsInteger()} * 60;
          account.Interval =
              interval < 60 ? 60 : static_cast<int32_t>(std::min<int64_t>(interval, INT32_MAX));
          accounts.New(account);
        });
  });
}

void TVelConvertThread::ConvertSmtpAccounts() {
  using namespace rpc_smtpaccountslib;
  static constexpr TPhase phase{"smtp account", "TVelConverter.ConvertSmtpAccounts",
                                "SMTP Konten konvertieren..."};
  RunPhase(phase, [this](TVelRpcClient& client) {
    TVelSourceQuery& query = *query_;
    query.SetSQL(
        "SELECT * FROM \"Ticketsystem\".\"tAusgangskanalEmail\" WHERE "
        "\"Ticketsystem\".\"tAusgangskanalEmail\".\"nProtokoll\"=3 ORDER BY "
        "\"Ticketsystem\".\"tAusgangskanalEmail\".\"kAusgangskanalEmail\";");
    query.Open();
    TRpcSmtpAccounts accounts(client);
    ForEachRecord(
        query,
        [&] {
          return VelFormat(
              VelLangText("TVelConverter.ConvertSmtpAccount", "SMTP Konto \"%s\" konvertieren..."),
              {query.FieldByName("cName").AsString()});
        },
        [&] {
          return VelFormat("Converting smtp account \"%s\".....",
                           {query.FieldByName("cName").AsString()});
        },
        [&] {
          TRpcSmtpAccount account;
          account.Name = query.FieldByName("cName").AsString();
          account.State = TRpcSmtpState::ssInactive;
          account.Host = query.FieldByName("cServeradresse").AsString();
          account.Port = query.FieldByName("cServerport").AsInteger();
          account.Timeout = kAccountTimeout;
          account.MaxSize = kAccountMaxSize;
          account.Username = query.FieldByName("cBenutzername").AsString();
          account.Kind = TRpcSmtpKind::skEmail;
          switch (query.FieldByName("cVerschluesselung").AsInteger()) {
            case 1:
              account.Encrypt = TRpcSmtpEncrypt::seSTARTTLS;
              break;
            case 2:
              account.Encrypt = TRpcSmtpEncrypt::seSSL;
              break;
            default:
              account.Encrypt = TRpcSmtpEncrypt::seNo;
          }
          account.SslKind = TRpcSmtpSslKind::sskAuto;
          account.Authenticate = TRpcSmtpAuthenticate::saLogin;
          account.Filter = query.FieldByName("cEmailAdresse").AsString();
          accounts.New(account);
        });
  });
}
