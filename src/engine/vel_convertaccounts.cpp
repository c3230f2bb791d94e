// The mail-account phases: POP3 incoming and SMTP outgoing channels, inactive and without
// passwords.
#include <algorithm>
#include <cstdint>

#include "engine/vel_convertphase.h"
#include "engine/vel_convertphases.h"
#include "engine/vel_sourcedb.h"
#include "localisation/vel_lang.h"
#include "rpc/api/rpc_pop3accountslib_intf.h"
#include "rpc/api/rpc_smtpaccountslib_intf.h"
#include "text/vel_format.h"

namespace {

// Fixed for every converted account and not read from the source row; 604800 seconds is seven
// days, and 33554432 is 32 × 1024 × 1024.
constexpr int32_t kAccountTimeout = 30;
constexpr int32_t kAccountMaxSize = 33554432;
constexpr int32_t kDeleteAgeSeconds = 604800;

// One mail-account phase: its rows, their key column, texts and the record it sends.
struct TAccountKind {
  // SQL selects the rows and KeyColumn gives each row's record key. StatusKey with StatusDefault
  // is the looked-up status text and LogText the log line, each with one "%s" for cName. Method
  // names the call that creates the account.
  TVelPhaseInfo Phase;
  const char* SQL;
  const char* KeyColumn;
  const char* StatusKey;
  const char* StatusDefault;
  const char* LogText;
  const char* Method;
};

// POP3 rows are the incoming channels with nProtokoll 1. Ordering by the key column makes every
// run walk them in the same order.
constexpr TAccountKind kPop3{
    {"pop3 account", "TVelConverter.ConvertPop3Accounts", "POP3 Konten konvertieren..."},
    "SELECT * FROM \"Ticketsystem\".\"tEingangskanalEmail\" WHERE "
    "\"Ticketsystem\".\"tEingangskanalEmail\".\"nProtokoll\"=1 ORDER BY "
    "\"Ticketsystem\".\"tEingangskanalEmail\".\"kEingangskanalEmail\";",
    "kEingangskanalEmail",
    "TVelConverter.ConvertPop3Account",
    "POP3 Konto \"%s\" konvertieren...",
    "Converting pop3 account \"%s\".....",
    "RpcPop3Accounts.New"};

// SMTP rows are the outgoing channels with nProtokoll 3, in the same key order.
constexpr TAccountKind kSmtp{
    {"smtp account", "TVelConverter.ConvertSmtpAccounts", "SMTP Konten konvertieren..."},
    "SELECT * FROM \"Ticketsystem\".\"tAusgangskanalEmail\" WHERE "
    "\"Ticketsystem\".\"tAusgangskanalEmail\".\"nProtokoll\"=3 ORDER BY "
    "\"Ticketsystem\".\"tAusgangskanalEmail\".\"kAusgangskanalEmail\";",
    "kAusgangskanalEmail",
    "TVelConverter.ConvertSmtpAccount",
    "SMTP Konto \"%s\" konvertieren...",
    "Converting smtp account \"%s\".....",
    "RpcSmtpAccounts.New"};

// Builds the account from the query's current row and returns the ID that the New call gives back.
// State is inactive and Delete is pdNo, whatever the row holds.
int32_t SendPop3Account(TVelRpcClient& client, const TVelSourceQuery& query) {
  using namespace rpc_pop3accountslib;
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
  account.Flags = TRpcPop3Flags{TRpcPop3Flag::pfAssignSubject, TRpcPop3Flag::pfAssignContent,
                                TRpcPop3Flag::pfExtractIdentifier};
  // cVerschluesselung 1 gives STARTTLS and 2 gives SSL; 0 or any other value gives no encryption.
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
  // The product is taken in 64 bits so that a large nIntervall cannot overflow, then held between
  // 60 and INT32_MAX. For example, 5 becomes 300, while 0 or a negative value becomes 60.
  const int64_t interval = int64_t{query.FieldByName("nIntervall").AsInteger()} * 60;
  account.Interval =
      interval < 60 ? 60 : static_cast<int32_t>(std::min<int64_t>(interval, INT32_MAX));
  return TRpcPop3Accounts(client).New(account);
}

// Reads the same columns and uses the same encryption mapping as the POP3 send; in addition, the
// outgoing account takes cEmailAdresse as its Filter.
int32_t SendSmtpAccount(TVelRpcClient& client, const TVelSourceQuery& query) {
  using namespace rpc_smtpaccountslib;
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
  return TRpcSmtpAccounts(client).New(account);
}

// kind_ is held by reference, so the TAccountKind must outlive the phase, as the constants above
// do.
class TVelAccountPhase : public TVelConvertPhase {
 public:
  using TSend = int32_t (*)(TVelRpcClient& client, const TVelSourceQuery& query);

  TVelAccountPhase(TVelConvertRun& run, const TAccountKind& kind, TSend send)
      : TVelConvertPhase(run, kind.Phase), kind_(kind), send_(send) {}

 private:
  // Opens the kind's SQL on the run's shared query. For each row it builds the status and log
  // texts from cName, keyed by the kind's key column, then creates the account as step "new",
  // labelled with kind_.Method.
  void Body(TVelAcquiredClient& acquired) override {
    TVelRpcClient& client = acquired.Client();
    TVelSourceQuery& query = run_.Query();
    query.SetSQL(kind_.SQL);
    query.Open();
    ForEachRecord(
        kind_.Phase.Banner, query,
        [&] {
          const std::string name = query.FieldByName("cName").AsString();
          return TVelRecordText{
              VelFormat(VelLangText(kind_.StatusKey, kind_.StatusDefault), {name}),
              VelFormat(kind_.LogText, {name}), query.FieldByName(kind_.KeyColumn).AsInteger()};
        },
        [&](TVelRecordSteps& steps) {
          // send_ reads the query's current row, so it has to run while ForEachRecord stands on
          // that row.
          steps.Create("new", kind_.Method, [&] { return send_(client, query); });
        });
  }

  const TAccountKind& kind_;
  TSend send_;
};

}  // namespace

// The temporary phase runs to its end within this call; only the kind and the send function differ
// between the two phases.
void ConvertPop3Accounts(TVelConvertRun& run) {
  TVelAccountPhase(run, kPop3, SendPop3Account).Run();
}

void ConvertSmtpAccounts(TVelConvertRun& run) {
  TVelAccountPhase(run, kSmtp, SendSmtpAccount).Run();
}
