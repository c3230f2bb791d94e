// The RPCP client against the simulator: calls, keep-alive, TLS, timeouts, abort, faults,
// header limits, file transfer and servers that misbehave.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "rpc/client/vel_xmlrpcclient.h"
#include "rpcp_fixture.h"

namespace {

class RpcpClientTest : public RpcpFixture {};

TEST_F(RpcpClientTest, EchoesBodiesOfEverySizeOverPlainAndTls) {
  TMeridanSimProcess& sim = StartSim();
  // Sizes sit on both sides of 32768, and include an empty and a multi-megabyte body.
  const size_t sizes[] = {0, 1, 32767, 32768, 32769, 300000, 3 * 1024 * 1024};
  for (const bool tls : {false, true}) {
    for (const bool compression : {false, true}) {
      // Each of the four combinations of TLS and compression uses one client for all seven echoes,
      // which must still be connected at the end.
      auto client = NewClient(sim, tls);
      client->Compression = compression;
      for (const size_t size : sizes) {
        const std::string body = Pattern(size);
        EXPECT_EQ(client->Call("Sim.Echo", body), body)
            << "tls " << tls << " compression " << compression << " size " << size;
      }
      EXPECT_TRUE(client->IsConnected());
    }
  }
}

TEST_F(RpcpClientTest, KeepAliveUsesOneConnectionAndWithoutItEachCallConnects) {
  // The simulator closes a connection instead of answering its third request.
  TMeridanSimProcess& sim = StartSim({"--drop-after", "2"});
  auto client = NewClient(sim);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(client->Call("Sim.Echo", "a"), "a");
  EXPECT_TRUE(client->IsConnected());
  EXPECT_EQ(client->Call("Sim.Echo", "b"), "b");
  // The third request on the kept connection is dropped; the call fails without being sent again
  // and leaves the client disconnected.
  EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", "c"); }), "Connection closed by the server");
  EXPECT_FALSE(client->IsConnected());
  // The next call opens a new connection.
  EXPECT_EQ(client->Call("Sim.Echo", "d"), "d");

  client->KeepAlive = false;
  client->Abort();  // leaves the kept connection broken
  // After Abort one call fails; with KeepAlive off each of the next four calls opens and closes
  // its own connection, so the drop limit of two is never reached.
  EXPECT_FALSE(ErrorOf([&] { client->Call("Sim.Echo", "e"); }).empty());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(client->Call("Sim.Echo", "f"), "f");
    EXPECT_FALSE(client->IsConnected());
  }
}

TEST_F(RpcpClientTest, RequireTlsRefusesPlainConnections) {
  // --require-tls makes the simulator close plain connections, which the client reports as a
  // closed connection.
  TMeridanSimProcess& sim = StartSim({"--require-tls"});
  auto plain = NewClient(sim, false);
  EXPECT_EQ(ErrorOf([&] { plain->Call("Sim.Echo", "x"); }), "Connection closed by the server");
  auto tls = NewClient(sim, true);
  EXPECT_EQ(tls->Call("Sim.Echo", "x"), "x");
}

TEST_F(RpcpClientTest, ConnectsByIpv6LiteralInBrackets) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  // A bracketed IPv6 literal reaches the simulator on the same port.
  client->Host = "[::1]";
  EXPECT_EQ(client->Call("Sim.Echo", "six"), "six");
  // Two characters are no literal: the text is taken as a host name.
  client = NewClient(sim);
  client->Host = "[]";
  EXPECT_NE(ErrorOf([&] { client->Call("Sim.Echo", "x"); }).find("Could not resolve host \"[]\""),
            std::string::npos);
  client = NewClient(sim);
  // Nothing listening gives a connect error naming the host and port.
  client->Port = 1;  // nothing listens there
  EXPECT_NE(
      ErrorOf([&] { client->Call("Sim.Echo", "x"); }).find("Could not connect to 127.0.0.1:1"),
      std::string::npos);
}

TEST_F(RpcpClientTest, ConnectTimeoutBoundsAHandshakeNobodyAnswers) {
  // A listener that never accepts, with its queue full: further handshakes go unanswered.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // With a backlog of 0 the queue fills after a few handshakes, and later ones are left
  // unanswered.
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> queued;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking sockets let connect return at once instead of waiting for a handshake that may
    // never finish.
    queued.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  const uint16_t port = ntohs(address.sin_port);

  TVelRpcpClient rpcp;
  rpcp.Host = "127.0.0.1";
  rpcp.Port = port;
  // ConnectTimeout of 300 ms against a 60 s ReadTimeout ensures the error comes from the connect
  // step.
  rpcp.ConnectTimeout = 300;
  rpcp.ReadTimeout = 60000;
  EXPECT_EQ(ErrorOf([&] { rpcp.Call("Sim.Echo", "x"); }),
            "Connecting to 127.0.0.1:" + std::to_string(port) + " timed out");
  EXPECT_FALSE(rpcp.IsConnected());

  TVelXmlRpcClient xml;
  xml.Host = "127.0.0.1";
  xml.Port = port;
  xml.ConnectTimeout = 300;
  xml.ReadTimeout = 60000;
  const std::string error = ErrorOf([&] { xml.Call("RpcInfo.GetServerInfo", ""); });
  // The XML-RPC client passes on its transport library's message, so only its start is checked.
  EXPECT_EQ(error.rfind("Timeout was reached", 0), 0u) << error;

  for (const int fd : queued)
    close(fd);
  close(listener);
}

// In RPCP a read timeout is reported as an invalid response header; the client drops the
// connection and works again once the timeout is raised.
TEST_F(RpcpClientTest, ReadTimeoutGivesInvalidResponseHeaderAndClientStaysUsable) {
  TMeridanSimProcess& sim = StartSim({"--delay", "1500"});
  auto client = NewClient(sim);
  client->ReadTimeout = 300;
  EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", "slow"); }), "Invalid response header");
  EXPECT_FALSE(client->IsConnected());
  client->ReadTimeout = 10000;
  EXPECT_EQ(client->Call("Sim.Echo", "slow"), "slow");
}

TEST_F(RpcpClientTest, AbortFromAnotherThreadBreaksABlockedCall) {
  TMeridanSimProcess& sim = StartSim({"--delay", "2000"});
  for (const bool tls : {false, true}) {
    auto client = NewClient(sim, tls);
    client->ReadTimeout = 60000;
    std::atomic<bool> started = false;
    client->OnWorkEnd = [&](TVelRpcClient&) { started = true; };  // the request is written
    // The thread waits until the request is written, then 200 ms more so that the call is blocked
    // reading the delayed answer when Abort comes.
    std::thread aborter([&] {
      while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      client->Abort();
    });
    // Without the abort the call would succeed after the delay.
    EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", "late"); }), "Connection aborted") << tls;
    aborter.join();
    EXPECT_FALSE(client->IsConnected());
    // The hook is removed so that the final call runs without it.
    client->OnWorkEnd = nullptr;
    EXPECT_EQ(client->Call("Sim.Echo", "again"), "again") << tls;
  }
}

TEST_F(RpcpClientTest, NeverConnectedClient) {
  TVelRpcpClient client;
  // Defaults of an untouched client: port 9000 and encoding 0.
  EXPECT_EQ(client.Port, 9000);
  EXPECT_EQ(client.Encoding, 0);
  EXPECT_FALSE(client.IsConnected());
  // Abort with no connection must neither throw nor connect.
  client.Abort();
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(RpcpClientTest, FaultCodesMapToErrorClasses) {
  // "^Rpc" refuses every Rpc method, while Sim.Echo still passes, which is how the client is shown
  // usable again after the fault.
  TMeridanSimProcess& sim700 =
      StartSim({"--fail-method", "^Rpc", "--fail-status", "700", "--fail-message", "Refused"});
  TMeridanSimProcess& sim701 = StartSim(
      {"--fail-method", "^Rpc", "--fail-status", "701", "--fail-message", "Gesperrt \xe4"});
  auto client700 = NewClient(sim700);
  try {
    // The body's content plays no part in the refusal, as the empty body sent to the second
    // simulator shows.
    client700->Call("RpcGroups.Lock", std::string("\x05\0\0\0", 4));
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcUserError&) {
    ADD_FAILURE() << "700 is no user error";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 700);
    EXPECT_STREQ(e.what(), "Refused");
  }
  EXPECT_FALSE(client700->IsConnected());
  // The fault left the client disconnected, and the next call connects again.
  EXPECT_EQ(client700->Call("Sim.Echo", "ok"), "ok");

  auto client701 = NewClient(sim701);
  try {
    client701->Call("RpcGroups.Lock", "");
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcUserError& e) {
    // Status 701 becomes a user error with code 1, that is, 700 less.
    EXPECT_EQ(e.Code, 1);
    EXPECT_STREQ(e.what(), "Gesperrt \xe4");
  }
}

TEST_F(RpcpClientTest, WrongPasswordIsAFaultWithAClearMessage) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  client->Password = "wrong";
  try {
    client->Call("Sim.Echo", "x");
    ADD_FAILURE() << "no fault";
  } catch (const EVelRpcError& e) {
    EXPECT_EQ(e.Code, 403);
    EXPECT_STREQ(e.what(), "Login failed: wrong user name or password for \"admin\"");
  }
  // Sending no credentials at all is a fault as well.
  client->Authenticate = false;  // no credentials at all
  EXPECT_THROW(client->Call("Sim.Echo", "x"), EVelRpcError);
}

TEST_F(RpcpClientTest, SpecialBytesInMethodAndPasswordArriveUnchanged) {
  const std::string password = "pa\\ss\nw\r\\n!";
  // The second argument gives the simulator this password, whose backslashes and line breaks must
  // match exactly.
  TMeridanSimProcess& sim = StartSim({}, password);
  auto client = NewClient(sim);
  client->Password = password;
  // Sim.Name echoes the method name, so it must arrive byte for byte, control characters and a
  // high byte included.
  const std::string method = "Sim.Name\nwith\\backslash\\n\r\xff";
  EXPECT_EQ(client->Call(method, ""), method);
}

TEST_F(RpcpClientTest, MethodOf255BytesIsSentAnd256IsRefusedBeforeSending) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  // "Sim.Name" is 8 bytes, so 247 more make exactly 255.
  const std::string method255 = "Sim.Name" + std::string(255 - 8, 'm');
  EXPECT_EQ(client->Call(method255, ""), method255);
  const int64_t before = Dump(sim)["requests"];
  // A 256-byte method, like a 256-byte user name below, is refused before sending: the simulator's
  // request count stays as it was.
  EXPECT_EQ(ErrorOf([&] { client->Call(method255 + "m", "body"); }), "Invalid request header");
  EXPECT_FALSE(client->IsConnected());
  client->Username = std::string(256, 'u');
  EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", ""); }), "Invalid request header");
  EXPECT_EQ(Dump(sim)["requests"], before);
}

TEST_F(RpcpClientTest, CompressedUploadAndDownloadRoundTrip) {
  TMeridanSimProcess& sim = StartSim();
  const std::string data = Pattern(200000);
  const std::string path = WriteFile("Bericht 2024 & mehr.pdf", data);
  for (const bool compression : {false, true}) {
    auto client = NewClient(sim);
    client->Compression = compression;
    const std::string key = compression ? "SimFile2" : "SimFile1";
    // The third argument shows up in the stored target as convert=-1 when true and convert=0 when
    // false.
    client->UploadFile(key, path, compression, TDateTime(0), false);
    std::string name;
    const std::string temp = client->DownloadFile(key, name);
    EXPECT_EQ(name, "Bericht 2024 & mehr.pdf");
    // The downloaded file is a .tmp file inside DataDirectory.
    EXPECT_EQ(temp.rfind(client->DataDirectory, 0), 0u);
    EXPECT_EQ(temp.substr(temp.size() - 4), ".tmp");
    EXPECT_EQ(ReadFile(temp), data);
    std::filesystem::remove(temp);
  }
  // Only the downloaded files were ever in the data directory, and they are gone.
  EXPECT_TRUE(std::filesystem::is_empty(workDir_ / "data"));
  const nlohmann::json dump = Dump(sim);
  ASSERT_EQ(dump["files"].size(), 2u);
  for (const auto& file : dump["files"]) {
    EXPECT_EQ(file["size"], data.size());
    EXPECT_EQ(file["name"], "Bericht 2024 & mehr.pdf");
  }
  EXPECT_EQ(dump["files"][0]["target"], "SimFile1?convert=0&antivirus=0");
  EXPECT_EQ(dump["files"][1]["target"], "SimFile2?convert=-1&antivirus=0");
  // Both uploads stored the same content, whether compressed in transit or not.
  EXPECT_EQ(dump["files"][0]["sha256"], dump["files"][1]["sha256"]);
}

// SimData followed by a number gives generated data of that many bytes, named data followed by the
// number and .bin.
TEST_F(RpcpClientTest, DownloadOfGeneratedDataAndTransferErrors) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  for (const bool compression : {false, true}) {
    client->Compression = compression;
    std::string name;
    const std::string temp = client->DownloadFile("SimData100000", name);
    EXPECT_EQ(name, "data100000.bin");
    EXPECT_EQ(std::filesystem::file_size(temp), 100000u);
    std::filesystem::remove(temp);
    const std::string empty = client->DownloadFile("SimData0", name);
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    std::filesystem::remove(empty);
  }
  std::string name;
  EXPECT_EQ(ErrorOf([&] { client->DownloadFile("SimFileMissing", name); }),
            "File \"SimFileMissing\" not found");
  EXPECT_TRUE(std::filesystem::is_empty(workDir_ / "data"));

  const std::string missing = (workDir_ / "missing.bin").string();
  // Uploading a path that does not exist fails with the path quoted in the message.
  EXPECT_EQ(ErrorOf([&] { client->UploadFile("SimFile1", missing, false, TDateTime(0), false); }),
            "File \"" + missing + "\" does not exist");
  client->DataDirectory.clear();
  // With DataDirectory empty a download fails at once.
  EXPECT_EQ(ErrorOf([&] { client->DownloadFile("SimData1", name); }), "Invalid data directory");
  // With Compression on, an upload also needs the data directory, so it fails in the same way.
  client->Compression = true;
  const std::string path = WriteFile("a.txt", "abc");
  EXPECT_EQ(ErrorOf([&] { client->UploadFile("SimFile1", path, false, TDateTime(0), false); }),
            "Invalid data directory");
  // None of these errors leaves the client unusable.
  EXPECT_EQ(client->Call("Sim.Echo", "still usable"), "still usable");
}

// One misbehaviour: the simulator flags and the exact error text the second call must give.
struct TMisbehaviour {
  std::vector<std::string> flags;
  std::string error;
};

TEST_F(RpcpClientTest, MisbehavingServerGivesClearErrorAndNextCallReconnects) {
  // Unlike the HTTP clients, RPCP's messages are compared in full; the announced length of
  // 2147483647 is refused against the 268435456-byte limit.
  const TMisbehaviour cases[] = {
      {{"--misbehave", "negative-length"}, "Invalid response header"},
      {{"--misbehave", "huge-length"},
       "Response body of 2147483647 bytes exceeds the limit of 268435456 bytes"},
      {{"--misbehave", "short-body"}, "Read timed out"},
      {{"--misbehave", "close-mid-body"}, "Connection closed by the server"},
      {{"--misbehave", "long-line"}, "Response line longer than 65535 bytes"},
      {{"--misbehave", "bad-version"}, "Invalid response header"},
      {{"--misbehave", "bad-command"}, "Invalid response header"},
      {{"--misbehave", "zip-bomb"}, "Decompressed data exceeds the limit of 268435456 bytes"},
      {{"--garbage-after", "1"}, "Invalid response header"},
      {{"--drop-after", "1"}, "Connection closed by the server"},
  };
  for (const TMisbehaviour& c : cases) {
    std::vector<std::string> flags = c.flags;
    // --misbehave-after 1 lets the first echo pass, so the second meets the fault and the third
    // must work on a new connection.
    if (flags[0] == "--misbehave") flags.insert(flags.end(), {"--misbehave-after", "1"});
    TMeridanSimProcess& sim = StartSim(flags);
    auto client = NewClient(sim);
    // A 1000 ms read timeout bounds the short-body case.
    client->ReadTimeout = 1000;
    const std::string body = Pattern(5000);
    EXPECT_EQ(client->Call("Sim.Echo", body), body) << flags[1];
    EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", body); }), c.error) << flags[1];
    EXPECT_FALSE(client->IsConnected()) << flags[1];
    EXPECT_EQ(client->Call("Sim.Echo", body), body) << flags[1];
    // This case's simulator is dropped before the next case starts.
    sims_.pop_back();
  }
}

TEST_F(RpcpClientTest, SimulatorStopsCleanlyWithOpenConnections) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewClient(sim);
  auto tls = NewClient(sim, true);
  EXPECT_EQ(client->Call("Sim.Echo", "x"), "x");
  EXPECT_EQ(tls->Call("Sim.Echo", "x"), "x");
  // Stop must end with exit code 0 while both clients still hold open connections, and afterwards
  // both report themselves disconnected without another call.
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(client->IsConnected());
  EXPECT_FALSE(tls->IsConnected());
  // The snapshot file must exist after the stop.
  EXPECT_TRUE(std::filesystem::exists(DumpFile(0)));
}

}  // namespace
