// The XML-RPC and JSON-RPC transports against meridan-sim's HTTP port: the wrappers' calls,
// faults, keep-alive, TLS, timeouts, abort, uploads and downloads.
#include "rpc/api/rpc_groupslib_intf.h"
#include "rpc/api/rpc_infolib_intf.h"
#include "rpc/api/rpc_itemslib_intf.h"
#include "rpc/api/rpc_userslib_intf.h"
#include "rpc/client/vel_jsonclient.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "rpc/client/vel_xmlrpcclient.h"
#include "rpcp_fixture.h"

namespace {

// The parameter picks the encoding: 1 builds the XML-RPC client and any other value the JSON
// client; the instantiation below runs both 1 and 2.
class MeridanSimHttpTest : public RpcpFixture, public ::testing::WithParamInterface<uint8_t> {
 protected:
  std::unique_ptr<TVelHttpClient> NewHttpClient(const TMeridanSimProcess& sim, bool tls = false) {
    std::unique_ptr<TVelHttpClient> client;
    if (GetParam() == 1) {
      client = std::make_unique<TVelXmlRpcClient>();
    } else {
      client = std::make_unique<TVelJsonClient>();
    }
    client->Host = "127.0.0.1";
    client->Port = sim.HttpPort();
    client->UseTls = tls;
    client->Authenticate = true;
    // The user name carries a prefix before the simulator user, and the calls below still run as
    // user 1.
    client->Username = "0123456789abcdef0123456789abcdef-" + std::string(kSimUser);
    client->Password = kSimPassword;
    client->ConnectTimeout = 5000;
    client->ReadTimeout = 10000;
    client->KeepAlive = true;
    // DataDirectory ends with a slash; several tests check afterwards that this directory is
    // empty.
    client->DataDirectory = (workDir_ / "data").string() + "/";
    return client;
  }
};

// Every one of the four combinations of TLS and compression gets a fresh client, and each must
// report the parameter as its Encoding.
TEST_P(MeridanSimHttpTest, WrappersRunOverHttpAndHttps) {
  TMeridanSimProcess& sim = StartSim();
  ASSERT_NE(sim.HttpPort(), 0);
  for (const bool tls : {false, true}) {
    for (const bool compression : {false, true}) {
      auto client = NewHttpClient(sim, tls);
      client->Compression = compression;
      EXPECT_EQ(client->Encoding, GetParam());
      EXPECT_EQ(rpc_infolib::TRpcInfo(*client).GetServerInfo(false)->Version,
                "MERIDAN simulator 1.0");
      EXPECT_EQ(rpc_userslib::TRpcUsers(*client).GetUserInfo()->ID, 1);
      EXPECT_TRUE(client->IsConnected());

      rpc_groupslib::TRpcGroups groups(*client);
      rpc_groupslib::TRpcGroup group;
      // The name mixes non-ASCII bytes with characters that are special in XML, and it must come
      // back unchanged through both encodings.
      group.Name = "Gruppe \xe4\xf6\xfc <&>";
      const int32_t id = groups.New(group);
      groups.ChangeLocked(id, [](rpc_groupslib::TRpcGroup& g) { g.ParentRef = 5; });
      const auto stored = groups.Get(id);
      EXPECT_EQ(stored->Name, group.Name);
      EXPECT_EQ(stored->ParentRef, 5);
    }
  }
}

TEST_P(MeridanSimHttpTest, KeepAliveUsesOneConnectionAndWithoutItEachCallConnects) {
  // The simulator closes a connection instead of answering its third request.
  TMeridanSimProcess& sim = StartSim({"--drop-after", "2"});
  auto client = NewHttpClient(sim);
  rpc_userslib::TRpcUsers users(*client);
  EXPECT_FALSE(client->IsConnected());
  // A client starts unconnected; the first call opens the connection and keep-alive leaves it
  // open.
  EXPECT_EQ(users.GetUserInfo()->ID, 1);
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(users.GetUserInfo()->ID, 1);
  // The third request on the connection is the one dropped; it fails rather than being sent again,
  // and leaves the client disconnected.
  EXPECT_EQ(ErrorOf([&] { users.GetUserInfo(); }), "Connection closed by the server");
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(users.GetUserInfo()->ID, 1);  // on a new connection

  client->KeepAlive = false;
  client->Abort();  // leaves the kept connection broken
  // After Abort one call fails; with KeepAlive off every call after it connects afresh, so four
  // calls never reach the drop-after limit of two on any one connection.
  EXPECT_FALSE(ErrorOf([&] { users.GetUserInfo(); }).empty());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(users.GetUserInfo()->ID, 1);
    EXPECT_FALSE(client->IsConnected());
  }
}

TEST_P(MeridanSimHttpTest, FaultsAndHttpErrors) {
  // Up to 700 a fault is an error with the server's code, above it a user error with 700 less.
  for (const int32_t status : {700, 701}) {
    // Each status gets its own refusing simulator; the message and its non-ASCII byte must pass
    // through unchanged, and a fault leaves the client disconnected.
    TMeridanSimProcess& refusing =
        StartSim({"--fail-method", "^RpcGroups\\.New$", "--fail-status", std::to_string(status),
                  "--fail-message", "Keine Rechte \xfc"});
    auto client = NewHttpClient(refusing);
    rpc_groupslib::TRpcGroup group;
    try {
      rpc_groupslib::TRpcGroups(*client).New(group);
      ADD_FAILURE() << "no fault";
    } catch (const EVelRpcError& e) {
      EXPECT_EQ(dynamic_cast<const EVelRpcUserError*>(&e) != nullptr, status > 700);
      EXPECT_EQ(e.Code, status > 700 ? status - 700 : status);
      EXPECT_STREQ(e.what(), "Keine Rechte \xfc");
    }
    EXPECT_FALSE(client->IsConnected());
  }

  TMeridanSimProcess& sim = StartSim();
  auto client = NewHttpClient(sim);

  // A wrong password is a fault with code 403 over HTTP as well.
  client->Password = "wrong";
  try {
    rpc_userslib::TRpcUsers(*client).GetUserInfo();
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 403);
  }
  client->Password = kSimPassword;
  // A wrong path gives the HTTP status line as the error; setting back the protocol's own path
  // makes calls work again.
  client->Path = "nowhere/";
  EXPECT_EQ(ErrorOf([&] { rpc_userslib::TRpcUsers(*client).GetUserInfo(); }),
            "HTTP/1.1 404 Not Found");
  client->Path = GetParam() == 1 ? "xmlrpc/" : "json/";
  EXPECT_EQ(rpc_userslib::TRpcUsers(*client).GetUserInfo()->ID, 1);
}

// A reply whose Content-Type is plain HTML, or belongs to the other RPC protocol, is refused with
// code 200, the HTTP status, and the connection is dropped.
TEST_P(MeridanSimHttpTest, ReplyOfAnotherContentTypeIsRefused) {
  const std::string otherProtocol = GetParam() == 1 ? "application/json" : "text/xml";
  for (const std::string& type : {std::string("text/html"), otherProtocol}) {
    TMeridanSimProcess& sim = StartSim({"--http-reply-type", type});
    auto client = NewHttpClient(sim);
    try {
      rpc_userslib::TRpcUsers(*client).GetUserInfo();
      ADD_FAILURE() << "no error for " << type;
    } catch (const EVelRpcUserError&) {
      ADD_FAILURE() << "no user error";
    } catch (const EVelRpcError& e) {
      EXPECT_EQ(e.Code, 200);
      EXPECT_STREQ(e.what(), "Invalid response content type. Server message: HTTP/1.1 200 OK.");
    }
    EXPECT_FALSE(client->IsConnected());
  }
}

TEST_P(MeridanSimHttpTest, MisbehavingServerGivesClearErrorAndNextCallReconnects) {
  struct TCase {
    std::vector<std::string> flags;
    std::string error;  // the start of the message
  };
  // Each expected text is matched as a prefix, since the messages for these cases may carry more
  // after it.
  const TCase cases[] = {
      {{"--misbehave", "negative-length"}, "Weird server reply"},
      {{"--misbehave", "huge-length"}, "Transferred a partial file"},
      {{"--misbehave", "short-body"}, "Read timed out"},
      {{"--misbehave", "close-mid-body"}, "Transferred a partial file"},
      {{"--misbehave", "long-line"}, "Response header line longer than 65535 bytes"},
      {{"--misbehave", "bad-version"}, "Unsupported protocol"},
      {{"--misbehave", "zip-bomb"}, "Decompressed data exceeds the limit of 268435456 bytes"},
      {{"--garbage-after", "1"}, "Unsupported protocol"},
      // libcurl would send the call again on a new connection; it must not.
      {{"--drop-after", "1"}, "Connection closed by the server"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> flags = c.flags;
    // --misbehave-after 1 lets the first request through normally, so the first call succeeds and
    // the second meets the fault.
    if (flags[0] == "--misbehave") flags.insert(flags.end(), {"--misbehave-after", "1"});
    TMeridanSimProcess& sim = StartSim(flags);
    auto client = NewHttpClient(sim);
    // A 1000 ms read timeout keeps the short-body case, which waits for bytes that never arrive,
    // to about a second.
    client->ReadTimeout = 1000;
    rpc_userslib::TRpcUsers users(*client);
    EXPECT_EQ(users.GetUserInfo()->ID, 1) << flags[1];
    const std::string error = ErrorOf([&] { users.GetUserInfo(); });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << flags[1] << ": " << error;
    EXPECT_FALSE(client->IsConnected()) << flags[1];
    EXPECT_EQ(users.GetUserInfo()->ID, 1) << flags[1];
    // This case's simulator is dropped from the fixture's list before the next case starts.
    sims_.pop_back();
  }
}

TEST_P(MeridanSimHttpTest, AttachmentsUpAndDown) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewHttpClient(sim);
  rpc_itemslib::TRpcDetailedItem item;
  item.Subject = "Anhang";
  // Import with true leaves the item locked, which the attachment upload works with.
  const int32_t id = rpc_itemslib::TRpcItems(*client).Import(item, true);
  const std::string data = Pattern(150000);
  const std::string path = WriteFile("Bild & Text 1.png", data);
  for (const bool compression : {false, true}) {
    client->Compression = compression;
    client->UploadFile("ItemNewAttachment" + std::to_string(id), path, false, TDateTime(0), false);
    std::string name;
    const std::string temp = client->DownloadFile("ItemAttachment" + std::to_string(id), name);
    // The file name with a space and an ampersand must come back exactly as it was written.
    EXPECT_EQ(name, "Bild & Text 1.png");
    EXPECT_EQ(ReadFile(temp), data);
    std::filesystem::remove(temp);
  }
  std::string name;
  EXPECT_EQ(ErrorOf([&] { client->DownloadFile("ItemAttachment999", name); }),
            "Item 999 has no attachment");
  EXPECT_EQ(ErrorOf([&] {
              client->UploadFile("ItemNewAttachment999", path, false, TDateTime(0), false);
            }),
            "Item 999 does not exist");
  // After the removes, nothing else may remain in the data directory from either transfer.
  EXPECT_TRUE(std::filesystem::is_empty(workDir_ / "data"));
  const nlohmann::json dump = Dump(sim);
  ASSERT_EQ(dump["attachments"].size(), 2u);
  // Two attachments, one per compression pass; the refused upload to item 999 adds none.
  EXPECT_EQ(dump["attachments"][1]["size"], data.size());
}

// --deflate-downloads makes the simulator send downloads deflated; sizes 0, 1 and 100000 cover an
// empty, a one-byte and a large file, each named data followed by its size and .bin.
TEST_P(MeridanSimHttpTest, DeflatedDownloadEndsDecompressed) {
  TMeridanSimProcess& sim = StartSim({"--deflate-downloads"});
  auto client = NewHttpClient(sim);
  for (const size_t size : {size_t{0}, size_t{1}, size_t{100000}}) {
    std::string name;
    const std::string temp = client->DownloadFile("SimData" + std::to_string(size), name);
    EXPECT_EQ(name, "data" + std::to_string(size) + ".bin");
    EXPECT_EQ(std::filesystem::file_size(temp), size);
    std::filesystem::remove(temp);
  }
  // The copy made for decompressing is gone too.
  EXPECT_TRUE(std::filesystem::is_empty(workDir_ / "data"));
}

TEST_P(MeridanSimHttpTest, ReadTimeoutAndAbort) {
  TMeridanSimProcess& sim = StartSim({"--delay", "2500"});
  auto client = NewHttpClient(sim);
  client->ReadTimeout = 500;
  // With a 2500 ms delay, a 500 ms read timeout fails the call first.
  EXPECT_EQ(ErrorOf([&] { rpc_userslib::TRpcUsers(*client).GetUserInfo(); }), "Read timed out");

  client->ReadTimeout = 60000;
  // The abort comes 700 ms into a call that would otherwise wait 2500 ms; the call after it
  // connects afresh, waits out the delay and succeeds.
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    client->Abort();
  });
  // Without the abort the call would succeed after the delay.
  EXPECT_EQ(ErrorOf([&] { rpc_userslib::TRpcUsers(*client).GetUserInfo(); }), "Connection aborted");
  aborter.join();
  EXPECT_EQ(rpc_userslib::TRpcUsers(*client).GetUserInfo()->ID, 1);
}

TEST_P(MeridanSimHttpTest, ManagerCreatesHttpClients) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  // SetProtocol takes the test's encoding; Acquire must then yield an HTTP client with TLS on and
  // the protocol's default path.
  manager.SetProtocol(GetParam());
  manager.Host = "127.0.0.1";
  manager.Port = sim.HttpPort();
  manager.HttpUseTls = true;
  manager.Authenticate = true;
  manager.Username = kSimUser;
  manager.Password = kSimPassword;
  manager.ReadTimeout = 10000;
  TVelRpcClient* client = manager.Acquire();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Encoding, GetParam());
  auto* http = dynamic_cast<TVelHttpClient*>(client);
  ASSERT_NE(http, nullptr);
  EXPECT_TRUE(http->UseTls);
  EXPECT_EQ(http->Path, GetParam() == 1 ? "xmlrpc/" : "json/");
  EXPECT_EQ(rpc_userslib::TRpcUsers(*client).GetUserInfo()->ID, 1);
  // Release hands the client back, and the manager then counts it as its one idle client.
  manager.Release(client);
  EXPECT_EQ(manager.IdleCount(), 1u);
}

// The suite runs once per encoding, named XmlRpc for 1 and Json for 2.
INSTANTIATE_TEST_SUITE_P(Protocols, MeridanSimHttpTest, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "XmlRpc" : "Json"; });

// Port 80 on plain HTTP is left out of the URL, while 8080, and even 443 with TLS, are written
// out; the protocol's path and the target follow, and a bracketed IPv6 host is kept as is.
TEST(HttpClientUrl, PortAndSchemeRules) {
  TVelXmlRpcClient xml;
  xml.Host = "server";
  EXPECT_EQ(xml.Port, 80);
  EXPECT_EQ(xml.Url(""), "http://server/xmlrpc/");
  xml.Port = 8080;
  EXPECT_EQ(xml.Url("ItemNewAttachment5?convert=0&antivirus=0"),
            "http://server:8080/xmlrpc/ItemNewAttachment5?convert=0&antivirus=0");
  xml.UseTls = true;
  xml.Port = 443;
  EXPECT_EQ(xml.Url(""), "https://server:443/xmlrpc/");
  TVelJsonClient json;
  json.Host = "[::1]";
  EXPECT_EQ(json.Url("x"), "http://[::1]/json/x");
}

}  // namespace
