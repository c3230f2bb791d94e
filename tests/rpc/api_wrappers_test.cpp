// The wrappers of the server's interface libraries, run against an in-process client that records
// each call and answers with canned bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rpc/api/rpc_categorieslib_intf.h"
#include "rpc/api/rpc_groupslib_intf.h"
#include "rpc/api/rpc_infolib_intf.h"
#include "rpc/api/rpc_itemslib_intf.h"
#include "rpc/api/rpc_pop3accountslib_intf.h"
#include "rpc/api/rpc_profileslib_intf.h"
#include "rpc/api/rpc_signatureslib_intf.h"
#include "rpc/api/rpc_smtpaccountslib_intf.h"
#include "rpc/api/rpc_textblockslib_intf.h"
#include "rpc/api/rpc_topicslib_intf.h"
#include "rpc/api/rpc_userslib_intf.h"
#include "rpc/client/vel_rpcerror.h"
#include "rpc/values/vel_rpcfill.h"

namespace {

// One entry per call that reached the client: the method name and the exact request body the
// wrapper produced. In binary form the body is bytes; in XML-RPC and JSON it is parameter text.
struct TRecordedCall {
  std::string Method;
  std::string Body;
};

// Records method names and request bodies; answers each method with its canned response (empty
// when none is set) or fails it with a server error naming the method.
class TRecordingClient : public TVelRpcClient {
 public:
  // The encoding is passed to the base client. The wrappers follow it when writing parameters and
  // reading results, as TheClientsEncodingDecidesTheForm checks. Binary is the default.
  explicit TRecordingClient(uint8_t encoding = VEL_RPC_BINARY) : TVelRpcClient(encoding) {}

  // Filled in call order, including calls that then throw, so a test can check that a refused call
  // was still sent and what came after it.
  std::vector<TRecordedCall> Calls;
  // Keyed by full method name such as "RpcGroups.Get". The same canned answer is returned every
  // time that method is called.
  std::map<std::string, std::string> Responses;
  // A method listed here throws before any response lookup, so a method in both Failing and
  // Responses fails.
  std::set<std::string> Failing;

  // The method names of Calls in order, so a whole call sequence can be compared in one
  // expectation.
  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const TRecordedCall& call : Calls)
      methods.push_back(call.Method);
    return methods;
  }

  // The call is recorded before the failure check, so a refused call still appears in Calls.
  std::string Call(const std::string& method, const std::string& params) override {
    Calls.push_back({method, params});
    // The text "<method> refused" and code 700 let tests tell a server error from a decoding error
    // and check that both pass through unchanged.
    if (Failing.contains(method)) throw EVelRpcError(method + " refused", 700);
    const auto response = Responses.find(method);
    // A method with no entry gets an empty response. Several tests rely on this to provoke
    // "Missing value" decoding errors.
    return response == Responses.end() ? std::string() : response->second;
  }
  // No wrapper under test transfers files, so reaching either method marks the test failed without
  // throwing.
  void UploadFile(const std::string&, const std::string&, bool, TDateTime, bool) override {
    ADD_FAILURE() << "no wrapper uploads";
  }
  std::string DownloadFile(const std::string&, std::string&) override {
    ADD_FAILURE() << "no wrapper downloads";
    return {};
  }
  // Always connected, and Abort does nothing, so connection state never gets in the way of a
  // wrapper call.
  bool IsConnected() override { return true; }
  void Abort() override {}
};

// Little-endian 32-bit form used by the binary encoding for integers and length prefixes. The
// unsigned cast keeps negatives intact: Le32(260) is 04 01 00 00 and Le32(-7) is F9 FF FF FF.
std::string Le32(int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

// A binary response carrying a nested record as Return.
std::string NestedResponse(const TVelRpcItem& record) {
  // The record in binary, prefixed with its byte length. A nested record sent as a request
  // parameter has the same layout, so several tests compare request bodies against this too.
  const std::string bytes = record.SaveToString(VEL_RPC_BINARY);
  return Le32(static_cast<int32_t>(bytes.size())) + bytes;
}

// Runs a call and returns the message of the error it raised ("" if none).
std::string ErrorOf(const std::function<void()>& call) {
  // Any std::exception, including the client's EVelRpcError, is turned into its message.
  // Exceptions not derived from std::exception propagate.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// GetUserInfo has no parameters, so the binary body is empty. The returned record must match the
// canned one with FieldDifference reporting nothing.
TEST(ApiWrappersTest, GetUserInfoSendsAnEmptyBodyAndHandsOverTheRecord) {
  TRecordingClient client;
  rpc_userslib::TRpcUserInfo info;
  FillForTest(info, 5);
  client.Responses["RpcUsers.GetUserInfo"] = NestedResponse(info);

  const std::unique_ptr<rpc_userslib::TRpcUserInfo> result =
      rpc_userslib::TRpcUsers(client).GetUserInfo();

  ASSERT_EQ(client.Calls.size(), 1u);
  EXPECT_EQ(client.Calls[0].Method, "RpcUsers.GetUserInfo");
  EXPECT_EQ(client.Calls[0].Body, "");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(FieldDifference(info, *result), "");
}

// The flag travels as a 32-bit little-endian integer: false as four zero bytes, true as 01 00 00
// 00.
TEST(ApiWrappersTest, GetServerInfoSendsAdvancedFieldsAsFourBytes) {
  const struct {
    bool AdvancedFields;
    std::string Body;
  } cases[] = {{false, std::string("\x00\x00\x00\x00", 4)},
               {true, std::string("\x01\x00\x00\x00", 4)}};
  for (const auto& c : cases) {
    TRecordingClient client;
    rpc_infolib::TRpcServerInfo info;
    FillForTest(info, 9);
    client.Responses["RpcInfo.GetServerInfo"] = NestedResponse(info);

    const auto result = rpc_infolib::TRpcInfo(client).GetServerInfo(c.AdvancedFields);

    ASSERT_EQ(client.Calls.size(), 1u);
    EXPECT_EQ(client.Calls[0].Method, "RpcInfo.GetServerInfo");
    EXPECT_EQ(client.Calls[0].Body, c.Body);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(FieldDifference(info, *result), "");
  }
}

// One client serves three libraries. Each Get sends only its ID as four bytes, so 260 goes out as
// Le32(260). The calls are recorded in the order made.
TEST(ApiWrappersTest, GetReadsTheNestedRecordAndSendsTheId) {
  TRecordingClient client;
  rpc_userslib::TRpcUser user;
  FillForTest(user, 2);
  client.Responses["RpcUsers.Get"] = NestedResponse(user);
  rpc_groupslib::TRpcGroup group;
  FillForTest(group, 3);
  client.Responses["RpcGroups.Get"] = NestedResponse(group);
  rpc_topicslib::TRpcTopic topic;
  FillForTest(topic, 4);
  client.Responses["RpcTopics.Get"] = NestedResponse(topic);

  EXPECT_EQ(FieldDifference(user, *rpc_userslib::TRpcUsers(client).Get(260)), "");
  EXPECT_EQ(FieldDifference(group, *rpc_groupslib::TRpcGroups(client).Get(261)), "");
  EXPECT_EQ(FieldDifference(topic, *rpc_topicslib::TRpcTopics(client).Get(262)), "");

  ASSERT_EQ(client.Calls.size(), 3u);
  EXPECT_EQ(client.Calls[0].Body, Le32(260));
  EXPECT_EQ(client.Calls[1].Body, Le32(261));
  EXPECT_EQ(client.Calls[2].Body, Le32(262));
}

// Lock and Unlock send the ID alone and expect no result: bytes in the response are ignored.
TEST(ApiWrappersTest, LockAndUnlockSendTheIdAndIgnoreResponseBytes) {
  // Each lambda builds a fresh wrapper over the given client, so only the method name and the call
  // differ between cases. Items are checked for Unlock only.
  const struct {
    const char* Method;
    std::function<void(TVelRpcClient&)> Run;
  } cases[] = {
      {"RpcGroups.Lock", [](TVelRpcClient& c) { rpc_groupslib::TRpcGroups(c).Lock(5); }},
      {"RpcGroups.Unlock", [](TVelRpcClient& c) { rpc_groupslib::TRpcGroups(c).Unlock(5); }},
      {"RpcTopics.Lock", [](TVelRpcClient& c) { rpc_topicslib::TRpcTopics(c).Lock(5); }},
      {"RpcTopics.Unlock", [](TVelRpcClient& c) { rpc_topicslib::TRpcTopics(c).Unlock(5); }},
      {"RpcItems.Unlock", [](TVelRpcClient& c) { rpc_itemslib::TRpcItems(c).Unlock(5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    TRecordingClient client;
    // Three bytes that a wrapper reading a result would try to decode; the case passes only if
    // they are left unread.
    client.Responses[c.Method] = "\x01\x02\x03";
    c.Run(client);
    ASSERT_EQ(client.Calls.size(), 1u);
    EXPECT_EQ(client.Calls[0].Method, c.Method);
    // ID 5 as four little-endian bytes, the same for every library.
    EXPECT_EQ(client.Calls[0].Body, std::string("\x05\x00\x00\x00", 4));
  }
}

// For items, New and Import send the same body: the item as a nested record followed by true as
// Le32(1). Each returns the 32-bit ID from its own canned response, 42 and 43.
TEST(ApiWrappersTest, NewAndImportSendIdenticalBodiesAndLeaveTheItemAlone) {
  TRecordingClient client;
  client.Responses["RpcItems.New"] = Le32(42);
  client.Responses["RpcItems.Import"] = Le32(43);
  rpc_itemslib::TRpcDetailedItem item;
  FillForTest(item, 1);
  rpc_itemslib::TRpcDetailedItem before;
  // A copy taken before the calls lets the last check prove the wrappers did not modify the item
  // they were given.
  before.Assign(item);

  rpc_itemslib::TRpcItems items(client);
  EXPECT_EQ(items.New(item, true), 42);
  EXPECT_EQ(items.Import(item, true), 43);

  EXPECT_EQ(client.Methods(), (std::vector<std::string>{"RpcItems.New", "RpcItems.Import"}));
  EXPECT_EQ(client.Calls[0].Body, client.Calls[1].Body);
  EXPECT_EQ(client.Calls[0].Body, NestedResponse(item) + Le32(1));
  EXPECT_EQ(FieldDifference(before, item), "");
}

// Every creating call sends its record as the one nested parameter and returns the new ID.
TEST(ApiWrappersTest, NewOfEveryLibrarySendsTheRecordAndReturnsTheId) {
  // Class yields the record type's class info, so a record of the right type can be created
  // generically. Run casts it back to the concrete type that library's New expects.
  const struct {
    const char* Method;
    const TVelRpcClassInfo& (*Class)();
    std::function<int32_t(TVelRpcClient&, const TVelRpcItem&)> Run;
  } cases[] = {
      {"RpcUsers.New", &rpc_userslib::TRpcUser::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_userslib::TRpcUsers(c).New(static_cast<const rpc_userslib::TRpcUser&>(r));
       }},
      {"RpcProfiles.New", &rpc_profileslib::TRpcProfile::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_profileslib::TRpcProfiles(c).New(
             static_cast<const rpc_profileslib::TRpcProfile&>(r));
       }},
      {"RpcGroups.New", &rpc_groupslib::TRpcGroup::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_groupslib::TRpcGroups(c).New(static_cast<const rpc_groupslib::TRpcGroup&>(r));
       }},
      {"RpcTopics.New", &rpc_topicslib::TRpcTopic::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_topicslib::TRpcTopics(c).New(static_cast<const rpc_topicslib::TRpcTopic&>(r));
       }},
      {"RpcSignatures.New", &rpc_signatureslib::TRpcSignature::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_signatureslib::TRpcSignatures(c).New(
             static_cast<const rpc_signatureslib::TRpcSignature&>(r));
       }},
      {"RpcTextBlocks.New", &rpc_textblockslib::TRpcTextBlock::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_textblockslib::TRpcTextBlocks(c).New(
             static_cast<const rpc_textblockslib::TRpcTextBlock&>(r));
       }},
      {"RpcCategories.New", &rpc_categorieslib::TRpcCategory::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_categorieslib::TRpcCategories(c).New(
             static_cast<const rpc_categorieslib::TRpcCategory&>(r));
       }},
      {"RpcPop3Accounts.New", &rpc_pop3accountslib::TRpcPop3Account::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_pop3accountslib::TRpcPop3Accounts(c).New(
             static_cast<const rpc_pop3accountslib::TRpcPop3Account&>(r));
       }},
      {"RpcSmtpAccounts.New", &rpc_smtpaccountslib::TRpcSmtpAccount::StaticClass,
       [](TVelRpcClient& c, const TVelRpcItem& r) {
         return rpc_smtpaccountslib::TRpcSmtpAccounts(c).New(
             static_cast<const rpc_smtpaccountslib::TRpcSmtpAccount&>(r));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    TRecordingClient client;
    // The ID is taken from the first four bytes. The trailing text checks that extra bytes do not
    // disturb the result, and -7 checks that the value is read as signed.
    client.Responses[c.Method] = Le32(-7) + "ignored trailing bytes";
    // Create returns a record of the case's class, owned by the unique_ptr for the rest of the
    // iteration.
    const std::unique_ptr<TVelRpcItem> record = c.Class().Create();
    FillForTest(*record, 6);

    EXPECT_EQ(c.Run(client, *record), -7);
    ASSERT_EQ(client.Calls.size(), 1u);
    EXPECT_EQ(client.Calls[0].Method, c.Method);
    // The body is exactly the record as one length-prefixed nested parameter, with nothing after
    // it.
    EXPECT_EQ(client.Calls[0].Body, NestedResponse(*record));
  }
}

// A response that cannot be decoded raises the decoder's error; the record the block created for
// Return is freed on the way (the sanitizer run checks that nothing leaks).
TEST(ApiWrappersTest, DecodingFailuresPropagateAndFreeTheResult) {
  // OnlineSince, ServerTime and an empty Version, then nothing.
  const std::string shortInfo = std::string(16, '\0') + Le32(0);
  // Each response stops short in a different place. The server info record ends after Version.
  // Three bytes are too few for the user-info length prefix. A prefix of 100 is followed by only
  // 20 bytes, which adds "(object not found)". A four-byte group record lacks ParentRef. An empty
  // response is returned for New. Three bytes are too few for an item ID.
  const struct {
    const char* Method;
    std::string Response;
    std::function<void(TVelRpcClient&)> Run;
    const char* Message;
  } cases[] = {
      {"RpcInfo.GetServerInfo", Le32(static_cast<int32_t>(shortInfo.size())) + shortInfo,
       [](TVelRpcClient& c) { rpc_infolib::TRpcInfo(c).GetServerInfo(false); },
       "Missing value for property \"Connections\" in object \"TRpcServerInfo\"."},
      {"RpcUsers.GetUserInfo", "\x10\x00\x00",
       [](TVelRpcClient& c) { rpc_userslib::TRpcUsers(c).GetUserInfo(); },
       "Missing value for property \"Return\" in object \"TRpcUsersGetUserInfo\"."},
      {"RpcUsers.Get", Le32(100) + std::string(20, '\0'),
       [](TVelRpcClient& c) { rpc_userslib::TRpcUsers(c).Get(1); },
       "Missing value for property \"Return\" in object \"TRpcUsersGet\" (object not found)."},
      {"RpcGroups.Get", Le32(4) + Le32(9),
       [](TVelRpcClient& c) { rpc_groupslib::TRpcGroups(c).Get(1); },
       "Missing value for property \"ParentRef\" in object \"TRpcGroup\"."},
      {"RpcGroups.New", "", [](TVelRpcClient& c) { rpc_groupslib::TRpcGroups(c).New({}); },
       "Missing value for property \"Return\" in object \"TRpcGroupsNew\"."},
      {"RpcItems.New", "\x2A\x00\x00",
       [](TVelRpcClient& c) { rpc_itemslib::TRpcItems(c).New({}, true); },
       "Missing value for property \"Return\" in object \"TRpcItemsNew\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Method);
    TRecordingClient client;
    client.Responses[c.Method] = c.Response;
    EXPECT_EQ(ErrorOf([&] { c.Run(client); }), c.Message);
    // The wrapper makes exactly one call and does not retry after a decoding failure.
    EXPECT_EQ(client.Methods(), std::vector<std::string>{c.Method});
  }
}

// The client's EVelRpcError reaches the caller as the same type, with its message and Code intact.
// The default user is enough because the request is never answered.
TEST(ApiWrappersTest, ServerErrorsPassThroughUnchanged) {
  TRecordingClient client;
  client.Failing.insert("RpcUsers.New");
  rpc_userslib::TRpcUser user;
  try {
    rpc_userslib::TRpcUsers(client).New(user);
    ADD_FAILURE() << "no error";
  } catch (const EVelRpcError& e) {
    EXPECT_STREQ(e.what(), "RpcUsers.New refused");
    EXPECT_EQ(e.Code, 700);
  }
}

// Lock, Get, change, Put, Unlock: once the lock is taken, the node is unlocked on every path, and
// the first error reaches the caller.
TEST(ApiWrappersTest, ChangeLockedAlwaysUnlocksAfterTheLock) {
  const std::vector<std::string> all = {"RpcGroups.Lock", "RpcGroups.Get", "RpcGroups.Put",
                                        "RpcGroups.Unlock"};
  // Each case gives the methods that fail, an optional raw Get response, the expected calls and
  // the expected message. An empty GetResponse means the stored group is used. If Lock fails,
  // nothing follows. If Get fails, or its two bytes are too short to decode, Put is skipped but
  // Unlock still runs. If Put fails, Unlock still runs, and Put's error wins even when Unlock also
  // fails. If only Unlock fails, its error reaches the caller.
  const struct {
    std::set<std::string> Failing;
    std::string GetResponse;
    std::vector<std::string> Methods;
    std::string Error;
  } cases[] = {
      {{}, "", all, ""},
      {{"RpcGroups.Lock"}, "", {"RpcGroups.Lock"}, "RpcGroups.Lock refused"},
      {{"RpcGroups.Get"},
       "",
       {"RpcGroups.Lock", "RpcGroups.Get", "RpcGroups.Unlock"},
       "RpcGroups.Get refused"},
      {{},
       "\x01\x00",
       {"RpcGroups.Lock", "RpcGroups.Get", "RpcGroups.Unlock"},
       "Missing value for property \"Return\" in object \"TRpcGroupsGet\"."},
      {{"RpcGroups.Put"}, "", all, "RpcGroups.Put refused"},
      {{"RpcGroups.Put", "RpcGroups.Unlock"}, "", all, "RpcGroups.Put refused"},
      {{"RpcGroups.Unlock"}, "", all, "RpcGroups.Unlock refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Error);
    TRecordingClient client;
    client.Failing = c.Failing;
    rpc_groupslib::TRpcGroup stored;
    // ID and Name are set so the Put check can show that the fields read by Get are written back,
    // not only the changed one.
    stored.ID = 31;
    stored.Name = "Support\xE4";
    client.Responses["RpcGroups.Get"] =
        c.GetResponse.empty() ? NestedResponse(stored) : c.GetResponse;

    const std::string error = ErrorOf([&] {
      rpc_groupslib::TRpcGroups(client).ChangeLocked(
          31, [](rpc_groupslib::TRpcGroup& group) { group.ParentRef = 77; });
    });

    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(client.Methods(), c.Methods);
    // Every call except Put carries just the group ID, 31, as four bytes.
    for (const TRecordedCall& call : client.Calls) {
      if (call.Method != "RpcGroups.Put") {
        EXPECT_EQ(call.Body, Le32(31)) << call.Method;
        continue;
      }
      // The record written back is the one read, with the change applied.
      rpc_groupslib::TRpcGroupsPut put(1);
      // The body is decoded with the Put parameter block. ParentRef 77 comes from the change
      // function, while ID and Name come from the Get response.
      put.LoadFromString(VEL_RPC_BINARY, call.Body, 1);
      ASSERT_TRUE(put.Group);
      EXPECT_EQ(put.Group->ID, 31);
      EXPECT_EQ(put.Group->ParentRef, 77);
      EXPECT_EQ(put.Group->Name, "Support\xE4");
    }
  }
}

// The topics wrapper follows the same order: a failing Put is still followed by Unlock, and Put's
// error is the one raised.
TEST(ApiWrappersTest, TopicsChangeLockedRunsTheSameSequence) {
  TRecordingClient client;
  rpc_topicslib::TRpcTopic stored;
  stored.ID = 8;
  client.Responses["RpcTopics.Get"] = NestedResponse(stored);
  client.Failing.insert("RpcTopics.Put");

  EXPECT_EQ(ErrorOf([&] {
              rpc_topicslib::TRpcTopics(client).ChangeLocked(
                  8, [](rpc_topicslib::TRpcTopic& topic) { topic.ParentRef = 2; });
            }),
            "RpcTopics.Put refused");
  EXPECT_EQ(client.Methods(), (std::vector<std::string>{"RpcTopics.Lock", "RpcTopics.Get",
                                                        "RpcTopics.Put", "RpcTopics.Unlock"}));
}

// The wrappers write and read in the client's form: the parameter text of XML-RPC and JSON, and the
// result of each form's response.
TEST(ApiWrappersTest, TheClientsEncodingDecidesTheForm) {
  // In binary and XML-RPC the user-info body is empty, but in JSON it is "null". The flag true
  // becomes 01 00 00 00, an XML-RPC boolean param, or JSON true. The ID 42 is read from a binary
  // integer, an i4 inside a methodResponse, or the JSON result member.
  const struct {
    uint8_t Encoding;
    std::string UserInfoBody;
    std::string ServerInfoBody;
    std::string NewResponse;
  } cases[] = {
      {VEL_RPC_BINARY, "", std::string("\x01\x00\x00\x00", 4), Le32(42)},
      {VEL_RPC_XML, "", "<param><value><boolean>1</boolean></value></param>",
       "<?xml version=\"1.0\"?><methodResponse><params><param><value><i4>42</i4></value></param>"
       "</params></methodResponse>"},
      {VEL_RPC_JSON, "null", "true", "{\"version\":\"1.1\",\"result\":42}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Encoding));
    TRecordingClient client(c.Encoding);
    client.Responses["RpcProfiles.New"] = c.NewResponse;
    rpc_profileslib::TRpcProfile profile;
    profile.Name = "Import";

    // No response is set for these two; only their requests matter here.
    ErrorOf([&] { rpc_userslib::TRpcUsers(client).GetUserInfo(); });
    ErrorOf([&] { rpc_infolib::TRpcInfo(client).GetServerInfo(true); });
    EXPECT_EQ(rpc_profileslib::TRpcProfiles(client).New(profile), 42);

    // All three requests reach the client even though the first two got no usable answer.
    ASSERT_EQ(client.Calls.size(), 3u);
    EXPECT_EQ(client.Calls[0].Body, c.UserInfoBody);
    EXPECT_EQ(client.Calls[1].Body, c.ServerInfoBody);
  }
}

// The response a server sends when a call of block class TParams returns record.
template <typename TParams, typename TRecord>
std::string ResponseText(uint8_t format, TRecord& record) {
  // Builds the call's parameter block, gives it the record as Return and serializes it in the
  // requested form. XML-RPC text is wrapped in a methodResponse, and JSON in a version 1.1
  // envelope with the text as result. Binary bytes are returned as they are.
  TParams response(1);
  response.Return.reset(&record);
  const std::string text = response.SaveToString(format);
  if (format == VEL_RPC_XML) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params>" + text +
           "</params></methodResponse>";
  }
  if (format == VEL_RPC_JSON) return "{\"version\":\"1.1\",\"result\":" + text + "}";
  return text;
}

// Each record type goes through its own parameter block in all three forms. Each record is filled
// with its own seed and must come back with no differing field.
TEST(ApiWrappersTest, RecordResultsArriveWholeInEveryForm) {
  for (const uint8_t format : {VEL_RPC_BINARY, VEL_RPC_XML, VEL_RPC_JSON}) {
    SCOPED_TRACE(static_cast<int>(format));
    TRecordingClient client(format);
    rpc_userslib::TRpcUserInfo info;
    FillForTest(info, 21);
    client.Responses["RpcUsers.GetUserInfo"] =
        ResponseText<rpc_userslib::TRpcUsersGetUserInfo>(format, info);
    rpc_userslib::TRpcUser user;
    FillForTest(user, 22);
    client.Responses["RpcUsers.Get"] = ResponseText<rpc_userslib::TRpcUsersGet>(format, user);
    rpc_infolib::TRpcServerInfo server;
    FillForTest(server, 23);
    client.Responses["RpcInfo.GetServerInfo"] =
        ResponseText<rpc_infolib::TRpcInfoGetServerInfo>(format, server);
    rpc_groupslib::TRpcGroup group;
    FillForTest(group, 24);
    client.Responses["RpcGroups.Get"] = ResponseText<rpc_groupslib::TRpcGroupsGet>(format, group);
    rpc_topicslib::TRpcTopic topic;
    FillForTest(topic, 25);
    client.Responses["RpcTopics.Get"] = ResponseText<rpc_topicslib::TRpcTopicsGet>(format, topic);

    EXPECT_EQ(FieldDifference(info, *rpc_userslib::TRpcUsers(client).GetUserInfo()), "");
    EXPECT_EQ(FieldDifference(user, *rpc_userslib::TRpcUsers(client).Get(1)), "");
    EXPECT_EQ(FieldDifference(server, *rpc_infolib::TRpcInfo(client).GetServerInfo(false)), "");
    EXPECT_EQ(FieldDifference(group, *rpc_groupslib::TRpcGroups(client).Get(1)), "");
    EXPECT_EQ(FieldDifference(topic, *rpc_topicslib::TRpcTopics(client).Get(1)), "");
  }
}

// A new account goes out with every field, empty lists included: the server reads the record by
// position, so the empty ApiKeys and UserFields lists (length 4, count 0) must be there.
TEST(ApiWrappersTest, NewUserCarriesEveryFieldAndItsEmptyLists) {
  const auto zeros = [](size_t n) { return std::string(n, '\0'); };
  const std::string emptyList = Le32(4) + Le32(0);
  // A default TRpcUser in binary. The four-byte fields are zero. Login, Created and Modified take
  // eight bytes each. LockData is a 12-byte length-prefixed block of zeros, and each list has a
  // length of 4 and a count of 0.
  const std::string user = zeros(4) + zeros(4) + zeros(4)  // ID, ProfileRef, ProfileName
                           + emptyList                     // CategoryRefs
                           + zeros(4) + zeros(4) + zeros(4) + zeros(4)  // State .. FormattedName
                           + zeros(4) + zeros(4) + zeros(4)  // SupervisorRef, Use2fa, Totp
                           + emptyList                       // ApiKeys
                           + zeros(4) + zeros(4) + zeros(4)  // Signature, Picture, OnlineState
                           + emptyList                       // UserFields
                           + zeros(8)                        // Login
                           + Le32(12) + zeros(12)            // LockData
                           + zeros(8) + zeros(8);            // Created, Modified
  TRecordingClient client;
  client.Responses["RpcUsers.New"] = Le32(42);

  EXPECT_EQ(rpc_userslib::TRpcUsers(client).New(rpc_userslib::TRpcUser()), 42);
  ASSERT_EQ(client.Calls.size(), 1u);
  // As a nested parameter, the record is preceded by its total length.
  EXPECT_EQ(client.Calls[0].Body, Le32(static_cast<int32_t>(user.size())) + user);
}

}  // namespace
