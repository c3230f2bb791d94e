// Every record, list and parameter block of the server's interface libraries: the number of fields
// each table must have, and a round trip of a fully filled instance through all three wire forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
#include "rpc/values/vel_rpcfill.h"
#include "rpc/values/vel_rpcjson.h"
#include "rpc/values/vel_rpcxml.h"

namespace {

// One row of kApiClasses: the class's StaticClass accessor, the name the class must report, its
// field count and, for parameter blocks, a factory.
struct TApiClass {
  const TVelRpcClassInfo& (*Class)();
  const char* Name;
  // Fields of the table, Return included; 0 for lists, which have no fields of their own.
  size_t FieldCount;
  // Parameter blocks only: a block for an outgoing call.
  std::unique_ptr<TVelRpcItem> (*Outgoing)();
};

// Instantiated as the Outgoing factory of each PARAMS row; T is built through a constructor taking
// the uint8_t value 0.
template <typename T>
std::unique_ptr<TVelRpcItem> Outgoing() {
  return std::make_unique<T>(uint8_t{0});
}

// #Cls stringizes the bare class name, so the name check needs cls.Name to carry no library
// prefix. RECORD and LIST rows leave Outgoing null, and the parameter-block test uses that to skip
// them.
#define RECORD(Lib, Cls, Count) \
  { &Lib::Cls::StaticClass, #Cls, Count, nullptr }
#define LIST(Lib, Cls) \
  { &Lib::Cls::StaticClass, #Cls, 0, nullptr }
// Only parameter blocks get a factory, since only they are sent as calls.
#define PARAMS(Lib, Cls, Count) \
  { &Lib::Cls::StaticClass, #Cls, Count, &Outgoing<Lib::Cls> }

// The counts are those of the server's tables, not of our declarations.
const TApiClass kApiClasses[] = {
    RECORD(rpc_itemslib, TRpcDetailedItem, 54),
    RECORD(rpc_itemslib, TRpcAddressItem, 2),
    LIST(rpc_itemslib, TRpcAddressList),
    RECORD(rpc_itemslib, TRpcAttachmentItem, 10),
    LIST(rpc_itemslib, TRpcAttachmentList),
    RECORD(rpc_itemslib, TRpcComLinkItem, 7),
    LIST(rpc_itemslib, TRpcComLinkList),
    RECORD(rpc_itemslib, TRpcRecurrenceItem, 7),
    RECORD(rpc_itemslib, TRpcProtocolItem, 5),
    LIST(rpc_itemslib, TRpcProtocolList),
    RECORD(rpc_itemslib, TRpcVariableItem, 2),
    LIST(rpc_itemslib, TRpcVariableList),
    RECORD(rpc_itemslib, TRpcReadingUser, 2),
    LIST(rpc_itemslib, TRpcReadingUserList),
    RECORD(rpc_itemslib, TRpcLockData, 3),
    RECORD(rpc_itemslib, TRpcUserFieldItem, 13),
    LIST(rpc_itemslib, TRpcUserFieldList),
    RECORD(rpc_itemslib, TRpcItemProperties, 10),
    RECORD(rpc_itemslib, TRpcAppointmentProperties, 4),
    RECORD(rpc_itemslib, TRpcContactProperties, 14),
    RECORD(rpc_itemslib, TRpcEmailProperties, 8),
    RECORD(rpc_itemslib, TRpcFaxProperties, 3),
    RECORD(rpc_itemslib, TRpcLetterProperties, 3),
    RECORD(rpc_itemslib, TRpcNoteProperties, 2),
    RECORD(rpc_itemslib, TRpcMessageProperties, 4),
    RECORD(rpc_itemslib, TRpcTaskProperties, 5),
    RECORD(rpc_itemslib, TRpcCallProperties, 3),
    RECORD(rpc_itemslib, TRpcFileProperties, 1),
    PARAMS(rpc_itemslib, TRpcItemsNew, 3),
    PARAMS(rpc_itemslib, TRpcItemsImport, 3),
    PARAMS(rpc_itemslib, TRpcItemsUnlock, 1),
    PARAMS(rpc_itemslib, TRpcItemsLockStateChanged, 2),
    PARAMS(rpc_itemslib, TRpcItemsReadingStateChanged, 2),
    PARAMS(rpc_itemslib, TRpcItemsViewOptionLockStateChanged, 2),

    RECORD(rpc_userslib, TRpcUser, 20),
    RECORD(rpc_userslib, TRpcUserInfo, 15),
    RECORD(rpc_userslib, TRpcItemFormat, 4),
    LIST(rpc_userslib, TRpcItemFormatList),
    RECORD(rpc_userslib, TRpcUserApiKey, 3),
    LIST(rpc_userslib, TRpcUserApiKeyList),
    RECORD(rpc_userslib, TRpcUserFieldItem, 13),
    LIST(rpc_userslib, TRpcUserFieldList),
    RECORD(rpc_userslib, TRpcLockData, 3),
    PARAMS(rpc_userslib, TRpcUsersGet, 2),
    PARAMS(rpc_userslib, TRpcUsersGetUserInfo, 1),
    PARAMS(rpc_userslib, TRpcUsersNew, 2),
    PARAMS(rpc_userslib, TRpcUsersLockStateChanged, 2),
    PARAMS(rpc_userslib, TRpcUsersOnlineStateChanged, 3),
    PARAMS(rpc_userslib, TRpcUsersUserKicked, 2),

    RECORD(rpc_profileslib, TRpcProfile, 11),
    RECORD(rpc_profileslib, TRpcItemFormat, 3),
    LIST(rpc_profileslib, TRpcItemFormatList),
    RECORD(rpc_profileslib, TRpcLockData, 3),
    PARAMS(rpc_profileslib, TRpcProfilesNew, 2),
    PARAMS(rpc_profileslib, TRpcProfilesLockStateChanged, 2),

    RECORD(rpc_groupslib, TRpcGroup, 19),
    RECORD(rpc_groupslib, TRpcGroupSignatures, 10),
    RECORD(rpc_groupslib, TRpcLockData, 3),
    PARAMS(rpc_groupslib, TRpcGroupsGet, 2),
    PARAMS(rpc_groupslib, TRpcGroupsNew, 2),
    PARAMS(rpc_groupslib, TRpcGroupsPut, 1),
    PARAMS(rpc_groupslib, TRpcGroupsLock, 1),
    PARAMS(rpc_groupslib, TRpcGroupsUnlock, 1),
    PARAMS(rpc_groupslib, TRpcGroupsLockStateChanged, 2),

    RECORD(rpc_topicslib, TRpcTopic, 10),
    RECORD(rpc_topicslib, TRpcLockData, 3),
    PARAMS(rpc_topicslib, TRpcTopicsGet, 2),
    PARAMS(rpc_topicslib, TRpcTopicsNew, 2),
    PARAMS(rpc_topicslib, TRpcTopicsPut, 1),
    PARAMS(rpc_topicslib, TRpcTopicsLock, 1),
    PARAMS(rpc_topicslib, TRpcTopicsUnlock, 1),
    PARAMS(rpc_topicslib, TRpcTopicsLockStateChanged, 2),

    RECORD(rpc_signatureslib, TRpcSignature, 11),
    RECORD(rpc_signatureslib, TRpcSignatureGroup, 2),
    LIST(rpc_signatureslib, TRpcSignatureGroupList),
    RECORD(rpc_signatureslib, TRpcLockData, 3),
    PARAMS(rpc_signatureslib, TRpcSignaturesNew, 2),
    PARAMS(rpc_signatureslib, TRpcSignaturesLockStateChanged, 2),

    RECORD(rpc_textblockslib, TRpcTextBlock, 20),
    RECORD(rpc_textblockslib, TRpcLockData, 3),
    PARAMS(rpc_textblockslib, TRpcTextBlocksNew, 2),
    PARAMS(rpc_textblockslib, TRpcTextBlocksLockStateChanged, 2),

    RECORD(rpc_categorieslib, TRpcCategory, 11),
    RECORD(rpc_categorieslib, TRpcLockData, 3),
    PARAMS(rpc_categorieslib, TRpcCategoriesNew, 2),
    PARAMS(rpc_categorieslib, TRpcCategoriesLockStateChanged, 2),

    RECORD(rpc_pop3accountslib, TRpcPop3Account, 32),
    RECORD(rpc_pop3accountslib, TRpcLockData, 3),
    PARAMS(rpc_pop3accountslib, TRpcPop3AccountsNew, 2),
    PARAMS(rpc_pop3accountslib, TRpcPop3AccountsLockStateChanged, 2),

    RECORD(rpc_smtpaccountslib, TRpcSmtpAccount, 23),
    RECORD(rpc_smtpaccountslib, TRpcLockData, 3),
    PARAMS(rpc_smtpaccountslib, TRpcSmtpAccountsNew, 2),
    PARAMS(rpc_smtpaccountslib, TRpcSmtpAccountsLockStateChanged, 2),

    RECORD(rpc_infolib, TRpcServerInfo, 38),
    PARAMS(rpc_infolib, TRpcInfoGetServerInfo, 2),
    PARAMS(rpc_infolib, TRpcInfoServerStatusUpdated, 5),
};

#undef RECORD
#undef LIST
#undef PARAMS

// Binary, XML and JSON; every round trip below runs through each of them.
const uint8_t kFormats[] = {VEL_RPC_BINARY, VEL_RPC_XML, VEL_RPC_JSON};

TEST(ApiTablesTest, EveryClassHasTheFieldCountOfTheServerTable) {
  for (const TApiClass& api : kApiClasses) {
    // A table with one field too many or too few, or a name other than the stringized class, fails
    // here with the class named in the message.
    const TVelRpcClassInfo& cls = api.Class();
    EXPECT_STREQ(cls.Name, api.Name);
    EXPECT_EQ(cls.Fields().size(), api.FieldCount) << api.Name;
  }
}

TEST(ApiTablesTest, EveryRecordAndListSurvivesAllThreeForms) {
  for (const TApiClass& api : kApiClasses) {
    const TVelRpcClassInfo& cls = api.Class();
    // Parameter blocks are covered by the third test, where Return needs special handling.
    if (cls.Shape == TVelRpcShape::Parameters) continue;
    const std::unique_ptr<TVelRpcItem> original = cls.Create();
    // The original is filled before it is saved; the copy starts from Create and must end up equal
    // to it.
    FillForTest(*original, 7);
    for (const uint8_t format : kFormats) {
      // JSON reads a list only as a value inside a record or parameter list; every list class
      // travels that way inside the records of this table.
      if (format == VEL_RPC_JSON && cls.Shape == TVelRpcShape::StructArray) continue;
      SCOPED_TRACE(std::string(api.Name) + " in form " + std::to_string(format));
      const std::string text = original->SaveToString(format);
      const std::unique_ptr<TVelRpcItem> copy = cls.Create();
      // Mode 1 reads the text as an incoming payload; the returned count is the number of bytes
      // taken.
      const int consumed = copy->LoadFromString(format, text, 1);
      if (format == VEL_RPC_BINARY) {
        // Binary must consume every byte, so a class whose writer puts out more than its reader
        // takes fails here.
        EXPECT_EQ(consumed, static_cast<int>(text.size()));
      }
      // FieldDifference gives an empty string when every field matches.
      EXPECT_EQ(FieldDifference(*original, *copy), "");
    }
  }
}

// The text a server would send to call a method or raise an event with these parameters.
std::string CallText(uint8_t format, const std::string& params) {
  // XML and JSON carry the parameters inside a request named RpcTest.Event, as a received call
  // would; binary parameters travel bare.
  switch (format) {
    case VEL_RPC_XML:
      return TVelRpcXmlRequest{"RpcTest.Event"}.Build(params);
    case VEL_RPC_JSON:
      return TVelRpcJsonRequest{"RpcTest.Event"}.Build(params);
    default:
      return params;
  }
}

// An outgoing call writes every parameter but Return; an incoming payload (mode 1) reads exactly
// those fields back, in every form.
TEST(ApiTablesTest, EveryParameterBlockSurvivesAllThreeForms) {
  for (const TApiClass& api : kApiClasses) {
    if (!api.Outgoing) continue;
    // Built as an outgoing block, so the saved text holds what a caller sends.
    const std::unique_ptr<TVelRpcItem> sent = api.Outgoing();
    FillForTest(*sent, 3);
    // Return is not sent; leave it as the receiving block has it.
    const auto& params = static_cast<const TVelRpcParameters&>(*sent);
    if (const TVelRpcField* ret = params.ReturnField()) {
      // A Return holding a record or list cannot be set to a number, so it is cleared instead.
      if (ret->Kind == TVelFieldKind::Nested) {
        ret->Nested(*sent).Clear();
      } else {
        ret->SetNumber(*sent, 0);
      }
    }
    for (const uint8_t format : kFormats) {
      SCOPED_TRACE(std::string(api.Name) + " in form " + std::to_string(format));
      const std::string text = CallText(format, sent->SaveToString(format));
      // The receiving block comes from Create, not Outgoing, as on the side that reads a call.
      const std::unique_ptr<TVelRpcItem> received = api.Class().Create();
      received->LoadFromString(format, text, 1);
      EXPECT_EQ(FieldDifference(*sent, *received), "");
    }
  }
}

// Four libraries declare their own TRpcWorkSpace with different members, so the same ordinal means
// different things and the highest ordinal differs; a value above it must be rejected on reading.
TEST(ApiTablesTest, EachLibraryReadsWorkSpaceByItsOwnEnumeration) {
  // The class, the highest ordinal of its library's WorkSpace enumeration, and the error that one
  // above it must give.
  struct TCase {
    const TVelRpcClassInfo& (*Class)();
    int32_t High;
    const char* Message;
  };
  const TCase cases[] = {
      {&rpc_groupslib::TRpcGroup::StaticClass,
       static_cast<int32_t>(rpc_groupslib::TRpcWorkSpace::wsForeign),
       "Invalid value for property \"WorkSpace\" in object \"TRpcGroup\": Does not fit bounds 0 "
       "- 4, value is 5."},
      {&rpc_topicslib::TRpcTopic::StaticClass,
       static_cast<int32_t>(rpc_topicslib::TRpcWorkSpace::wsForeign),
       "Invalid value for property \"WorkSpace\" in object \"TRpcTopic\": Does not fit bounds 0 "
       "- 3, value is 4."},
      {&rpc_signatureslib::TRpcSignature::StaticClass,
       static_cast<int32_t>(rpc_signatureslib::TRpcWorkSpace::wsShared),
       "Invalid value for property \"WorkSpace\" in object \"TRpcSignature\": Does not fit "
       "bounds 0 - 2, value is 3."},
      {&rpc_textblockslib::TRpcTextBlock::StaticClass,
       static_cast<int32_t>(rpc_textblockslib::TRpcWorkSpace::wsForeign),
       "Invalid value for property \"WorkSpace\" in object \"TRpcTextBlock\": Does not fit "
       "bounds 0 - 3, value is 4."},
  };
  for (const TCase& c : cases) {
    const TVelRpcClassInfo& cls = c.Class();
    SCOPED_TRACE(cls.Name);
    const std::unique_ptr<TVelRpcItem> record = cls.Create();
    // FindField gives null when the class has no field of that name, which the assertion below
    // turns into a clear failure.
    const TVelRpcField* field = record->FindField("WorkSpace");
    ASSERT_NE(field, nullptr);
    // High must be the field's highest allowed ordinal, the last member of that library's
    // enumeration.
    EXPECT_EQ(field->High, c.High);

    field->SetNumber(*record, c.High);
    const std::unique_ptr<TVelRpcItem> highest = cls.Create();
    // The highest ordinal must come back unchanged through the binary form.
    highest->LoadFromString(VEL_RPC_BINARY, record->SaveToString(VEL_RPC_BINARY), 1);
    EXPECT_EQ(field->GetNumber(*highest), c.High);

    // One above the highest: groups allow 0 - 4, so 5 is written; topics allow 0 - 3, so 4 is
    // written; the expected messages state these bounds.
    field->SetNumber(*record, c.High + 1);
    const std::unique_ptr<TVelRpcItem> beyond = cls.Create();
    // The try covers both the save and the load, so the message must match whichever of them
    // throws.
    try {
      beyond->LoadFromString(VEL_RPC_BINARY, record->SaveToString(VEL_RPC_BINARY), 1);
      ADD_FAILURE() << "out-of-range work space accepted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

// The same name in two libraries, two shapes: the users library's item format has Kind, the
// profiles library's has not, so its binary record is four bytes shorter.
TEST(ApiTablesTest, ItemFormatsOfUsersAndProfilesDiffer) {
  rpc_userslib::TRpcItemFormat users;
  rpc_profileslib::TRpcItemFormat profiles;
  // Kind is set to a non-zero member so that the users record's extra bytes show; all other fields
  // stay at their defaults.
  users.Kind = rpc_userslib::TRpcFormatItemKind::fikFile;
  EXPECT_EQ(users.SaveToString(VEL_RPC_BINARY),
            std::string("\0\0\0\0\0\0\0\0\0\0\0\0\x09\0\0\0", 16));
  // Without Kind, the profiles record is nothing but zero bytes.
  EXPECT_EQ(profiles.SaveToString(VEL_RPC_BINARY), std::string(12, '\0'));
}

// Every library declares its own lock record; each must give the server's bytes.
TEST(ApiTablesTest, EveryLockRecordWritesTheServersBytes) {
  const TVelRpcClassInfo* const lockRecords[] = {
      &rpc_itemslib::TRpcLockData::StaticClass(),
      &rpc_userslib::TRpcLockData::StaticClass(),
      &rpc_profileslib::TRpcLockData::StaticClass(),
      &rpc_groupslib::TRpcLockData::StaticClass(),
      &rpc_topicslib::TRpcLockData::StaticClass(),
      &rpc_signatureslib::TRpcLockData::StaticClass(),
      &rpc_textblockslib::TRpcLockData::StaticClass(),
      &rpc_categorieslib::TRpcLockData::StaticClass(),
      &rpc_pop3accountslib::TRpcLockData::StaticClass(),
      &rpc_smtpaccountslib::TRpcLockData::StaticClass(),
  };
  // Every library's lock record must produce these same 14 bytes; LockState, UserRef and UserName
  // are the only values set below.
  const std::string expected("\x02\x00\x00\x00\x07\x00\x00\x00\x02\x00\x00\x00\x41\x6C", 14);
  for (const TVelRpcClassInfo* cls : lockRecords) {
    // Created through the descriptor, because the ten lock records are separate types.
    const std::unique_ptr<TVelRpcItem> lock = cls->Create();
    // The fields are found by name, so every library's lock record must use these field names.
    lock->FindField("LockState")->SetNumber(*lock, 2);  // lsLocked
    lock->FindField("UserRef")->SetNumber(*lock, 7);
    lock->FindField("UserName")->Text(*lock) = "Al";
    EXPECT_EQ(lock->SaveToString(VEL_RPC_BINARY), expected);
    // 2 is also the highest LockState value allowed.
    EXPECT_EQ(lock->FindField("LockState")->High, 2);
  }
}

}  // namespace
