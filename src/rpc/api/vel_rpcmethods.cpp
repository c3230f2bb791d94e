/*
 * Holds the one table of remote methods the program knows, built on first use and returned by
 * reference, and adds lookups by method name and by field name. FindRpcMethod searches that table.
 * The field helpers reach a record's members through the descriptors FindField returns, so code
 * that works from names rather than C++ types can fill and read any parameter block. Each helper
 * tolerates a missing field or accessor by doing nothing or yielding 0.
 */
#include "rpc/api/vel_rpcmethods.h"

#include "rpc/api/rpc_categorieslib_types.h"
#include "rpc/api/rpc_groupslib_types.h"
#include "rpc/api/rpc_infolib_types.h"
#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/api/rpc_pop3accountslib_types.h"
#include "rpc/api/rpc_profileslib_types.h"
#include "rpc/api/rpc_signatureslib_types.h"
#include "rpc/api/rpc_smtpaccountslib_types.h"
#include "rpc/api/rpc_textblockslib_types.h"
#include "rpc/api/rpc_topicslib_types.h"
#include "rpc/api/rpc_userslib_types.h"

// Each entry pairs a method name with its block's class, its operation and its library.
// RpcItems.Import counts as New, so Writes() reports it as a call that changes server state.
const std::vector<TVelRpcMethod>& VelRpcMethods() {
  using Op = TVelRpcOperation;
  // A function-local static is built only once, on the first call, and C++ makes that first
  // construction safe for concurrent callers. Every caller then gets the same entries.
  static const std::vector<TVelRpcMethod> methods = {
      {"RpcInfo.GetServerInfo", &rpc_infolib::TRpcInfoGetServerInfo::StaticClass,
       Op::GetServerInfo, "Info"},
      {"RpcUsers.GetUserInfo", &rpc_userslib::TRpcUsersGetUserInfo::StaticClass, Op::GetUserInfo,
       "Users"},
      {"RpcUsers.Get", &rpc_userslib::TRpcUsersGet::StaticClass, Op::Get, "Users"},
      {"RpcUsers.New", &rpc_userslib::TRpcUsersNew::StaticClass, Op::New, "Users"},
      {"RpcProfiles.New", &rpc_profileslib::TRpcProfilesNew::StaticClass, Op::New, "Profiles"},
      {"RpcCategories.New", &rpc_categorieslib::TRpcCategoriesNew::StaticClass, Op::New,
       "Categories"},
      {"RpcGroups.New", &rpc_groupslib::TRpcGroupsNew::StaticClass, Op::New, "Groups"},
      {"RpcGroups.Get", &rpc_groupslib::TRpcGroupsGet::StaticClass, Op::Get, "Groups"},
      {"RpcGroups.Put", &rpc_groupslib::TRpcGroupsPut::StaticClass, Op::Put, "Groups"},
      {"RpcGroups.Lock", &rpc_groupslib::TRpcGroupsLock::StaticClass, Op::Lock, "Groups"},
      {"RpcGroups.Unlock", &rpc_groupslib::TRpcGroupsUnlock::StaticClass, Op::Unlock, "Groups"},
      {"RpcTopics.New", &rpc_topicslib::TRpcTopicsNew::StaticClass, Op::New, "Topics"},
      {"RpcTopics.Get", &rpc_topicslib::TRpcTopicsGet::StaticClass, Op::Get, "Topics"},
      {"RpcTopics.Put", &rpc_topicslib::TRpcTopicsPut::StaticClass, Op::Put, "Topics"},
      {"RpcTopics.Lock", &rpc_topicslib::TRpcTopicsLock::StaticClass, Op::Lock, "Topics"},
      {"RpcTopics.Unlock", &rpc_topicslib::TRpcTopicsUnlock::StaticClass, Op::Unlock, "Topics"},
      {"RpcSignatures.New", &rpc_signatureslib::TRpcSignaturesNew::StaticClass, Op::New,
       "Signatures"},
      {"RpcTextBlocks.New", &rpc_textblockslib::TRpcTextBlocksNew::StaticClass, Op::New,
       "TextBlocks"},
      {"RpcSmtpAccounts.New", &rpc_smtpaccountslib::TRpcSmtpAccountsNew::StaticClass, Op::New,
       "SmtpAccounts"},
      {"RpcPop3Accounts.New", &rpc_pop3accountslib::TRpcPop3AccountsNew::StaticClass, Op::New,
       "Pop3Accounts"},
      {"RpcItems.New", &rpc_itemslib::TRpcItemsNew::StaticClass, Op::New, "Items"},
      {"RpcItems.Import", &rpc_itemslib::TRpcItemsImport::StaticClass, Op::New, "Items"},
      {"RpcItems.Unlock", &rpc_itemslib::TRpcItemsUnlock::StaticClass, Op::Unlock, "Items"},
  };
  return methods;
}

// Searches linearly in table order and compares the whole name, case included. The first match
// wins, and an unknown name gives nullptr.
const TVelRpcMethod* FindRpcMethod(std::string_view name) {
  for (const TVelRpcMethod& m : VelRpcMethods())
    if (name == m.Name) return &m;
  return nullptr;
}

// Returns 0 both when the record has no such field and when the field has no GetNumber accessor,
// so a 0 does not prove that the field exists.
int64_t VelRpcNumber(const TVelRpcItem& item, std::string_view field) {
  const TVelRpcField* f = item.FindField(field);
  return f && f->GetNumber ? f->GetNumber(item) : 0;
}

// Does nothing when the field is missing or has no SetNumber, and no error reaches the caller; the
// text and float setters below behave the same way.
void SetVelRpcNumber(TVelRpcItem& item, std::string_view field, int64_t value) {
  const TVelRpcField* f = item.FindField(field);
  if (f && f->SetNumber) f->SetNumber(item, value);
}

void SetVelRpcText(TVelRpcItem& item, std::string_view field, const std::string& value) {
  const TVelRpcField* f = item.FindField(field);
  // Text returns a reference to the record's string, and the value is assigned through it in
  // place.
  if (f && f->Text) f->Text(item) = value;
}

void SetVelRpcFloat(TVelRpcItem& item, std::string_view field, double value) {
  const TVelRpcField* f = item.FindField(field);
  if (f && f->SetFloat) f->SetFloat(item, value);
}

// Creates the nested object only when the field is empty, from the field's declared class, and
// stores it with SetOwned. A second call returns that same object.
TVelRpcItem& EnsureVelRpcNested(TVelRpcItem& item, const TVelRpcField& field) {
  TVelNestedBase& nested = field.Nested(item);
  if (!nested) nested.SetOwned(field.NestedClass().Create());
  return *nested.Item();
}
