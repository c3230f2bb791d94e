// The interface wrappers over RPCP against meridan-sim: every call the migration makes, lock
// ownership, attachments, refused records, the JSON snapshot that shows what arrived, and the
// answer delay, which holds each connection by itself.
#include <atomic>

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
#include "rpcp_fixture.h"

namespace {

class MeridanSimApiTest : public RpcpFixture {};

// The records of one library in the snapshot, by ID.
nlohmann::json Library(const nlohmann::json& dump, const std::string& name) {
  // Keys are the IDs as decimal text, so callers look records up with std::to_string of the int
  // ID; two entries with the same ID would leave only the later one.
  nlohmann::json byId = nlohmann::json::object();
  for (const auto& object : dump["libraries"][name])
    byId[std::to_string(object["id"].get<int>())] = object;
  return byId;
}

// Only a lower bound on ServerTime.Value is checked, so the test does not depend on the clock's
// exact reading.
TEST_F(MeridanSimApiTest, InfoAndLoggedInUser) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  const auto info = rpc_infolib::TRpcInfo(*client).GetServerInfo(false);
  EXPECT_EQ(info->Version, "MERIDAN simulator 1.0");
  EXPECT_GT(info->ServerTime.Value, 40000.0);

  rpc_userslib::TRpcUsers users(*client);
  // GetUserInfo answers for the logged-in user, whom the simulator gives ID 1; Get by that same ID
  // must return the same user.
  const auto me = users.GetUserInfo();
  EXPECT_EQ(me->ID, 1);
  EXPECT_EQ(me->Username, kSimUser);
  const auto record = users.Get(me->ID);
  EXPECT_EQ(record->ID, 1);
  EXPECT_EQ(record->Username, kSimUser);
  // Get of an absent ID must raise EVelRpcError with code 404 and the simulator's message;
  // ADD_FAILURE marks the case where no exception comes at all.
  try {
    users.Get(999);
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 404);
    EXPECT_STREQ(e.what(), "Object 999 of RpcUsers.Get does not exist");
  }
}

// One record goes into each of seven libraries through New, and the returned IDs are expected to
// rise across libraries rather than restart for each library.
TEST_F(MeridanSimApiTest, EveryNewCallStoresItsRecordUnderAFreshId) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  std::vector<int32_t> ids;

  rpc_userslib::TRpcUser user;
  // The user name holds a single non-ASCII byte; the snapshot check below expects it stored
  // re-encoded as a two-byte UTF-8 sequence.
  user.Username = "m\xfcller";
  user.FormattedName = "Anna M\xfcller";
  ids.push_back(rpc_userslib::TRpcUsers(*client).New(user));
  rpc_profileslib::TRpcProfile profile;
  profile.Name = "Import";
  ids.push_back(rpc_profileslib::TRpcProfiles(*client).New(profile));
  rpc_categorieslib::TRpcCategory category;
  // The category is sent with every field at its default; only the ID it gets is checked.
  ids.push_back(rpc_categorieslib::TRpcCategories(*client).New(category));
  rpc_textblockslib::TRpcTextBlock textBlock;
  textBlock.Name = "Gru\xdf";
  ids.push_back(rpc_textblockslib::TRpcTextBlocks(*client).New(textBlock));
  rpc_signatureslib::TRpcSignature signature;
  signature.Name = "Sig";
  ids.push_back(rpc_signatureslib::TRpcSignatures(*client).New(signature));
  rpc_smtpaccountslib::TRpcSmtpAccount smtp;
  smtp.Name = "out";
  smtp.Port = 587;
  ids.push_back(rpc_smtpaccountslib::TRpcSmtpAccounts(*client).New(smtp));
  rpc_pop3accountslib::TRpcPop3Account pop3;
  pop3.Name = "in";
  pop3.Port = 995;
  ids.push_back(rpc_pop3accountslib::TRpcPop3Accounts(*client).New(pop3));

  // Each ID must exceed the one before it: with seven IDs that is six comparisons.
  for (size_t i = 1; i < ids.size(); ++i)
    EXPECT_GT(ids[i], ids[i - 1]);
  EXPECT_GT(ids[0], 1);  // never the logged-in user's ID

  // In the snapshot each library entry holds the stored fields under "record", and the ID inside
  // the record must equal the one New returned.
  const nlohmann::json dump = Dump(sim);
  const auto users = Library(dump, "Users");
  EXPECT_EQ(users[std::to_string(ids[0])]["record"]["Username"], "m\xc3\xbcller");
  EXPECT_EQ(users[std::to_string(ids[0])]["record"]["ID"], ids[0]);
  EXPECT_EQ(Library(dump, "Profiles")[std::to_string(ids[1])]["record"]["Name"], "Import");
  // As with the user name, the one-byte character arrives re-encoded as two UTF-8 bytes.
  EXPECT_EQ(Library(dump, "TextBlocks")[std::to_string(ids[3])]["record"]["Name"], "Gru\xc3\x9f");
  EXPECT_EQ(Library(dump, "SmtpAccounts")[std::to_string(ids[5])]["record"]["Port"], 587);
  EXPECT_EQ(Library(dump, "Pop3Accounts")[std::to_string(ids[6])]["record"]["Port"], 995);
}

// A group's Put is refused until the caller holds its lock; after ChangeLocked the record must be
// unlocked again with its other fields kept.
TEST_F(MeridanSimApiTest, GroupsAndTopicsChangeOnlyUnderTheLock) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  rpc_groupslib::TRpcGroups groups(*client);
  rpc_groupslib::TRpcGroup parent;
  parent.Name = "Parent";
  const int32_t parentId = groups.New(parent);
  rpc_groupslib::TRpcGroup child;
  child.Name = "Child";
  const int32_t childId = groups.New(child);

  // Put without the lock is refused.
  auto record = groups.Get(childId);
  EXPECT_EQ(record->Name, "Child");
  EXPECT_EQ(record->LockData->LockState, rpc_groupslib::TRpcLockState::lsUnlocked);
  // This local change is what the refused Put tries to store; Get later shows it only after
  // ChangeLocked.
  record->ParentRef = parentId;
  try {
    groups.Put(*record);
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 409);
    EXPECT_EQ(std::string(e.what()), "Object " + std::to_string(childId) + " is not locked by you");
  }

  // Lock makes user 1 the holder, which Get then reports in LockData.
  groups.Lock(childId);
  EXPECT_EQ(groups.Get(childId)->LockData->LockState, rpc_groupslib::TRpcLockState::lsLocked);
  EXPECT_EQ(groups.Get(childId)->LockData->UserRef, 1);
  // Only ParentRef is changed in the lambda, so Name staying "Child" below shows the change is
  // applied to the stored record and not to a blank one.
  groups.ChangeLocked(childId, [&](rpc_groupslib::TRpcGroup& g) { g.ParentRef = parentId; });
  const auto changed = groups.Get(childId);
  EXPECT_EQ(changed->ParentRef, parentId);
  EXPECT_EQ(changed->Name, "Child");
  EXPECT_EQ(changed->LockData->LockState, rpc_groupslib::TRpcLockState::lsUnlocked);

  rpc_topicslib::TRpcTopics topics(*client);
  rpc_topicslib::TRpcTopic topic;
  topic.Name = "Topic";
  const int32_t topicId = topics.New(topic);
  // The simulator stores a topic's ParentRef without checking that a topic 77 exists.
  topics.ChangeLocked(topicId, [&](rpc_topicslib::TRpcTopic& t) { t.ParentRef = 77; });
  EXPECT_EQ(topics.Get(topicId)->ParentRef, 77);
  // Locking an ID that was never created must fault.
  EXPECT_THROW(topics.Lock(topicId + 1000), EVelRpcError);
}

// Import with true leaves the item locked by user 1, and New with false leaves it free, as the
// snapshot's lockedBy shows below.
TEST_F(MeridanSimApiTest, ItemsCreatedLockedTakeAttachments) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  rpc_itemslib::TRpcItems items(*client);
  rpc_itemslib::TRpcDetailedItem item;
  // The single byte at the end of the subject comes back in the snapshot as a three-byte UTF-8
  // sequence.
  item.Subject = "Drucker defekt \x80";
  const int32_t locked = items.Import(item, true);
  const int32_t free = items.New(item, false);

  const std::string data = Pattern(70000);
  const std::string path = WriteFile("Fehlerbild 1.png", data);
  // The same file is uploaded twice, first plain and then with Compression on, so the simulator
  // holds two attachments whose hashes must match.
  client->UploadFile("ItemNewAttachment" + std::to_string(locked), path, false, TDateTime(0),
                     false);
  client->Compression = true;
  client->UploadFile("ItemNewAttachment" + std::to_string(locked), path, false, TDateTime(0),
                     false);
  // Compression is switched off again so the download runs without it.
  client->Compression = false;
  std::string name;
  // DownloadFile returns the path of a temporary file and fills name with the stored file name;
  // the file is removed so it does not linger in the data directory.
  const std::string temp = client->DownloadFile("ItemAttachment" + std::to_string(locked), name);
  EXPECT_EQ(name, "Fehlerbild 1.png");
  EXPECT_EQ(ReadFile(temp), data);
  std::filesystem::remove(temp);
  // An upload to an item that does not exist fails with the simulator's message, yet it still
  // counts as a request in the tallies below.
  EXPECT_EQ(ErrorOf([&] {
              client->UploadFile("ItemNewAttachment999", path, false, TDateTime(0), false);
            }),
            "Item 999 does not exist");

  nlohmann::json dump = Dump(sim);
  auto stored = Library(dump, "Items");
  EXPECT_EQ(stored[std::to_string(locked)]["lockedBy"], 1);
  EXPECT_EQ(stored[std::to_string(free)]["lockedBy"], 0);
  EXPECT_EQ(stored[std::to_string(locked)]["record"]["Subject"], "Drucker defekt \xe2\x82\xac");
  // Only the two successful uploads are stored; the refused one to item 999 leaves no attachment.
  ASSERT_EQ(dump["attachments"].size(), 2u);
  for (const auto& a : dump["attachments"]) {
    EXPECT_EQ(a["item"], locked);
    EXPECT_EQ(a["name"], "Fehlerbild 1.png");
    EXPECT_EQ(a["size"], data.size());
    // UploadFile appends the convert and antivirus query to the target, and that full text is what
    // the simulator records.
    EXPECT_EQ(a["target"], "ItemNewAttachment" + std::to_string(locked) + "?convert=0&antivirus=0");
  }
  EXPECT_EQ(dump["attachments"][0]["sha256"], dump["attachments"][1]["sha256"]);
  // Every request is counted under its method, uploads and downloads under their target
  // without the item's number, refused ones too.
  EXPECT_EQ(dump["calls"], nlohmann::json({{"RpcItems.Import", 1},
                                           {"RpcItems.New", 1},
                                           {"ItemNewAttachment", 3},
                                           {"ItemAttachment", 1}}));
  // Six requests in all: one Import, one New, three uploads and one download, matching the sum of
  // the per-method counts.
  EXPECT_EQ(dump["requests"], 6);

  // Unlock releases the item, so a fresh Dump must show lockedBy 0.
  items.Unlock(locked);
  EXPECT_EQ(Library(Dump(sim), "Items")[std::to_string(locked)]["lockedBy"], 0);
}

// --fail-record refuses records whose name matches the regex with the given status; 712 arrives as
// a user error with code 12, that is, 700 less.
TEST_F(MeridanSimApiTest, RefusedRecordsAndMethods) {
  TMeridanSimProcess& sim = StartSim(
      {"--fail-record", "^Refuse", "--fail-status", "712", "--fail-message", "Name not allowed"});
  auto client = NewClient(sim);
  rpc_groupslib::TRpcGroups groups(*client);
  rpc_groupslib::TRpcGroup group;
  group.Name = "Refuse me";
  try {
    groups.New(group);
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcUserError& e) {
    EXPECT_EQ(e.Code, 12);
    EXPECT_STREQ(e.what(), "Name not allowed");
  }
  group.Name = "Accept me";
  // A name that does not match the pattern is stored, and the library then holds just one group,
  // so the refused attempt left nothing behind.
  EXPECT_GT(groups.New(group), 0);
  EXPECT_EQ(Library(Dump(sim), "Groups").size(), 1u);

  // This second simulator refuses only RpcTopics.New, and status 700 must stay a plain
  // EVelRpcError with code 700.
  TMeridanSimProcess& refusing =
      StartSim({"--fail-method", "^RpcTopics\\.New$", "--fail-status", "700"});
  auto other = NewClient(refusing);
  rpc_topicslib::TRpcTopic topic;
  try {
    rpc_topicslib::TRpcTopics(*other).New(topic);
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcUserError&) {
    ADD_FAILURE() << "700 is no user error";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 700);
  }
  // Other methods on the refusing simulator still work, because the pattern matches RpcTopics.New
  // alone.
  EXPECT_GT(rpc_groupslib::TRpcGroups(*other).New(group), 0);
}

// Four clients each make one echo call at once against a 400 ms delay; served in turn they would
// need about 1600 ms, so the 1200 ms upper bound (three delays) catches that, while the 400 ms
// lower bound shows the delay was applied.
TEST_F(MeridanSimApiTest, AnswerDelayHoldsEachConnectionByItself) {
  constexpr int kDelayMs = 400;
  constexpr int kClients = 4;
  TMeridanSimProcess& sim = StartSim({"--delay", std::to_string(kDelayMs)});
  std::vector<std::unique_ptr<TVelRpcpClient>> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(NewClient(sim));
  // Delayed one after the other, the calls would take kClients times the delay.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kClients; ++i) {
    // Each thread uses its own client, so no client is shared between threads; an exception is
    // swallowed and shows up only as a shortfall in good.
    threads.emplace_back([&, i] {
      const std::string text = "call " + std::to_string(i);
      try {
        if (clients[static_cast<size_t>(i)]->Call("Sim.Echo", text) == text) ++good;
      } catch (const std::exception&) {
      }
    });
  }
  for (auto& t : threads)
    t.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(good, kClients);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kDelayMs));
  EXPECT_LT(elapsed, std::chrono::milliseconds(kDelayMs * (kClients - 1)))
      << "the delay of one connection held up the others";
}

}  // namespace
