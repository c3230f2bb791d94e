// The client pool against the simulator: limits, reuse order, sweeping dead clients, CloseAll,
// ResetConnections and SetProtocol.
#include "rpc/client/vel_rpcclientmanager.h"
#include "rpcp_fixture.h"
#include "text/vel_utils.h"

namespace {

class RpcClientManagerTest : public RpcpFixture {
 protected:
  void Configure(TVelRpcClientManager& manager, const TMeridanSimProcess& sim) {
    manager.Host = "127.0.0.1";
    manager.Port = sim.Port();
    manager.Authenticate = true;
    manager.Username = std::string(kSimUser);
    manager.Password = kSimPassword;
    manager.ConnectTimeout = 5000;
    manager.ReadTimeout = 10000;
    manager.DataDirectory = (workDir_ / "data").string() + "/";
  }

  // Acquires a client and opens its connection with one call.
  static TVelRpcClient* AcquireConnected(TVelRpcClientManager& manager) {
    TVelRpcClient* client = manager.Acquire();
    if (client) {
      EXPECT_EQ(client->Call("Sim.Echo", "hi"), "hi");
    }
    return client;
  }
};

// The host literal is split after the \xfc escape because a hex escape would otherwise take the
// following "c" as another hex digit. The assertions show that the client gets every setting of
// the manager, with the host in its "xn--" form, and that it comes back unconnected and with
// KeepAlive on.
TEST_F(RpcClientManagerTest, NewClientsCarryTheSettings) {
  TVelRpcClientManager manager;
  manager.Host =
      "b\xfc"
      "cher.example";
  manager.Port = 1234;
  manager.RpcpUseTls = true;
  manager.Trust = TVelTlsTrust::Pinned(std::string(64, 'a'));
  manager.Compression = true;
  manager.Authenticate = true;
  manager.Username = "u";
  manager.Password = "p";
  manager.ConnectTimeout = 10000;
  manager.ReadTimeout = 30000;
  manager.Version = "2.3.4 build 5";
  manager.DataDirectory = "/tmp/x/";
  TVelRpcClient* client = manager.Acquire();
  ASSERT_NE(client, nullptr);
  auto* rpcp = dynamic_cast<TVelRpcpClient*>(client);
  ASSERT_NE(rpcp, nullptr);
  EXPECT_TRUE(rpcp->UseTls);
  EXPECT_EQ(rpcp->Trust, manager.Trust);
  EXPECT_EQ(client->Host, "xn--bcher-kva.example");
  EXPECT_EQ(client->Port, 1234);
  EXPECT_TRUE(client->Compression);
  EXPECT_TRUE(client->Authenticate);
  EXPECT_EQ(client->Username, "u");
  EXPECT_EQ(client->Password, "p");
  EXPECT_EQ(client->ConnectTimeout, 10000);
  EXPECT_EQ(client->ReadTimeout, 30000);
  EXPECT_EQ(client->Version, "2.3.4 build 5");
  EXPECT_EQ(client->DataDirectory, "/tmp/x/");
  EXPECT_TRUE(client->KeepAlive);
  EXPECT_FALSE(client->IsConnected());
  manager.Release(client);
  // Release takes the pointer by reference and clears it, so the caller cannot use a client the
  // manager has already freed.
  EXPECT_EQ(client, nullptr);
  EXPECT_EQ(manager.IdleCount(), 0u);  // never connected: not kept
}

// With MaxClients left at its default, four active clients fill the pool; a fifth Acquire returns
// nullptr at once instead of blocking or throwing.
TEST_F(RpcClientManagerTest, LimitOfFourAndReleaseMakesRoom) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  Configure(manager, sim);
  std::vector<TVelRpcClient*> clients;
  for (int i = 0; i < 4; ++i)
    clients.push_back(AcquireConnected(manager));
  EXPECT_EQ(manager.ActiveCount(), 4);
  EXPECT_TRUE(manager.HasActiveConnections());
  EXPECT_EQ(manager.Acquire(), nullptr);
  // Releasing a connected client puts it on the idle list and frees one of the four places.
  manager.Release(clients[2]);
  EXPECT_EQ(manager.IdleCount(), 1u);
  TVelRpcClient* again = manager.Acquire();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->IsConnected());  // the pooled connection, not a new client
  EXPECT_EQ(manager.IdleCount(), 0u);
  // Release cleared clients[2], so the slot gets the client that is now held, and the loop below
  // releases it.
  clients[2] = again;
  for (auto*& c : clients)
    manager.Release(c);
  EXPECT_EQ(manager.ActiveCount(), 0);
  // All four are kept because each one is still connected, and the idle list stays within the
  // limit.
  EXPECT_EQ(manager.IdleCount(), 4u);
}

// The idle list works as a stack: b was released last and is handed out first, then a.
TEST_F(RpcClientManagerTest, MostRecentlyReleasedComesFirst) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  Configure(manager, sim);
  TVelRpcClient* a = AcquireConnected(manager);
  TVelRpcClient* b = AcquireConnected(manager);
  TVelRpcClient* const first = a;
  TVelRpcClient* const second = b;
  manager.Release(a);
  manager.Release(b);
  TVelRpcClient* next = manager.Acquire();
  EXPECT_EQ(next, second);
  TVelRpcClient* after = manager.Acquire();
  EXPECT_EQ(after, first);
  manager.Release(next);
  manager.Release(after);
}

TEST_F(RpcClientManagerTest, BrokenAndForeignClientsAreFreedNotPooled) {
  // With this fault flag the simulator answers the one call AcquireConnected makes, then the next
  // call throws. Release frees the broken client instead of pooling it.
  TMeridanSimProcess& sim = StartSim({"--drop-after", "1"});
  TVelRpcClientManager manager;
  Configure(manager, sim);
  TVelRpcClient* client = AcquireConnected(manager);
  EXPECT_THROW(client->Call("Sim.Echo", "dropped"), std::runtime_error);
  manager.Release(client);
  EXPECT_EQ(client, nullptr);
  EXPECT_EQ(manager.IdleCount(), 0u);

  // A client the manager never handed out is freed and the variable cleared.
  TVelRpcClient* stranger = NewClient(sim).release();
  manager.Release(stranger);
  EXPECT_EQ(stranger, nullptr);
  EXPECT_EQ(manager.ActiveCount(), 0);
  EXPECT_EQ(manager.IdleCount(), 0u);
}

// The cap on the idle list is read at release time. MaxClients drops to 4 after five clients are
// acquired, so of the five released clients four stay idle and the fifth is freed.
TEST_F(RpcClientManagerTest, IdleListKeepsAtMostMaxClients) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  Configure(manager, sim);
  manager.MaxClients = 5;
  std::vector<TVelRpcClient*> clients;
  for (int i = 0; i < 5; ++i)
    clients.push_back(AcquireConnected(manager));
  manager.MaxClients = 4;
  for (auto*& c : clients)
    manager.Release(c);
  EXPECT_EQ(manager.IdleCount(), 4u);
}

TEST_F(RpcClientManagerTest, SweepDropsIdleClientsWhoseServerClosedAndNotifies) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  Configure(manager, sim);
  int changes = 0;
  // The pool as the callback sees it; asking the manager from there would hang if the lock
  // were held.
  std::vector<size_t> idleSeen;
  // OnChange fires from Tick only when the pool changed since the last notice. It records
  // IdleCount through sender, which must not block while the callback runs.
  manager.OnChange = [&](TVelRpcClientManager& sender) {
    EXPECT_EQ(&sender, &manager);
    idleSeen.push_back(sender.IdleCount());
    ++changes;
  };
  manager.Tick();
  EXPECT_EQ(changes, 1);  // changed since construction
  TVelRpcClient* a = AcquireConnected(manager);
  TVelRpcClient* b = AcquireConnected(manager);
  manager.Release(a);
  manager.Release(b);
  manager.Tick();
  EXPECT_EQ(changes, 2);
  manager.Tick();
  EXPECT_EQ(changes, 2);  // nothing new
  // Stop returns 0 only on a clean exit. The idle sockets then face a closed server, and only a
  // sweep notices that.
  ASSERT_EQ(sim.Stop(), 0);
  int ticks = 3;  // the ticks above
  // The cap of 100 ticks ends the loop even if no sweep ever empties the pool.
  while (manager.IdleCount() > 0 && ticks < 100) {
    manager.Tick();
    ++ticks;
  }
  EXPECT_EQ(manager.IdleCount(), 0u);
  EXPECT_EQ(ticks, TVelRpcClientManager::SweepTicks + 1);  // every 41st tick sweeps
  EXPECT_EQ(changes, 3);
  // The three notices saw an empty pool after construction, two idle clients after both releases,
  // and an empty pool after the sweep.
  EXPECT_EQ(idleSeen, (std::vector<size_t>{0, 2, 0}));
}

TEST_F(RpcClientManagerTest, CloseAllAbortsActiveClientsAndRefusesUntilReset) {
  // The simulator answers late and the read timeout is long, so the call is still waiting when
  // CloseAll aborts it.
  TMeridanSimProcess& sim = StartSim({"--delay", "1500"});
  TVelRpcClientManager manager;
  Configure(manager, sim);
  manager.ReadTimeout = 60000;
  // The client is acquired without a call; the Call on the worker thread opens its connection.
  TVelRpcClient* client = manager.Acquire();
  std::atomic<bool> written = false;
  client->OnWorkEnd = [&](TVelRpcClient&) { written = true; };
  std::thread caller(
      [&] { EXPECT_EQ(ErrorOf([&] { client->Call("Sim.Echo", "x"); }), "Connection aborted"); });
  // CloseAll must not run before OnWorkEnd sets written, or the call might not be in flight yet
  // for CloseAll to abort.
  while (!written)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  manager.CloseAll();
  caller.join();
  EXPECT_TRUE(manager.Closed());
  EXPECT_EQ(manager.Acquire(), nullptr);
  // A second CloseAll is allowed and changes nothing. The reset is still refused because client
  // has not been released.
  manager.CloseAll();
  EXPECT_EQ(ErrorOf([&] { manager.ResetConnections(); }),
            "You cannot reset the connections while there are active connections.");
  manager.Release(client);
  EXPECT_EQ(manager.IdleCount(), 0u);  // broken: freed
  // Releasing the last client does not reopen the manager; only ResetConnections clears Closed.
  EXPECT_EQ(manager.Acquire(), nullptr);
  manager.ResetConnections();
  EXPECT_FALSE(manager.Closed());
  TVelRpcClient* fresh = manager.Acquire();
  EXPECT_NE(fresh, nullptr);
  manager.Release(fresh);
}

TEST_F(RpcClientManagerTest, ResetRestoresDefaultsButKeepsProtocolLimitAndDataDirectory) {
  TMeridanSimProcess& sim = StartSim();
  TVelRpcClientManager manager;
  Configure(manager, sim);
  manager.MaxClients = 2;
  manager.RpcpUseTls = true;
  manager.HttpUseTls = true;
  manager.Trust = TVelTlsTrust::Authority("system");
  manager.Compression = true;
  manager.Version = "9";
  TVelRpcClient* client = manager.Acquire();
  // The refused reset throws before it changes any setting, as the Host check below shows.
  EXPECT_THROW(manager.ResetConnections(), std::runtime_error);
  EXPECT_EQ(manager.Host, "127.0.0.1");  // unchanged by the refused reset
  // The same protocol changes nothing, even with a client active.
  manager.SetProtocol(TVelRpcClientManager::protRpcp);
  EXPECT_EQ(ErrorOf([&] { manager.SetProtocol(TVelRpcClientManager::protJson); }),
            "You cannot reset the connections while there are active connections.");
  EXPECT_EQ(manager.Protocol(), TVelRpcClientManager::protRpcp);
  manager.Release(client);

  // The reset restores every connection setting to its default but keeps MaxClients, DataDirectory
  // and the protocol.
  manager.ResetConnections();
  EXPECT_EQ(manager.Host, "localhost");
  EXPECT_EQ(manager.Port, 9000);
  EXPECT_FALSE(manager.RpcpUseTls);
  EXPECT_FALSE(manager.HttpUseTls);
  EXPECT_FALSE(manager.Trust.IsSet());
  EXPECT_FALSE(manager.Authenticate);
  EXPECT_FALSE(manager.Compression);
  EXPECT_TRUE(manager.Username.empty());
  EXPECT_TRUE(manager.Password.empty());
  EXPECT_EQ(manager.ConnectTimeout, 0);
  EXPECT_EQ(manager.ReadTimeout, 0);
  EXPECT_EQ(manager.Version, "1.0.0 build 1");
  EXPECT_EQ(manager.MaxClients, 2);
  EXPECT_EQ(manager.DataDirectory, (workDir_ / "data").string() + "/");
  EXPECT_EQ(manager.IdleCount(), 0u);
}

// RpcClientManager is shared by the whole process, so the test first closes and resets it to clear
// state left by other tests, and does the same again at the end.
TEST_F(RpcClientManagerTest, ProcessWideManagerServesTheWizardSequence) {
  TMeridanSimProcess& sim = StartSim();
  RpcClientManager.CloseAll();
  RpcClientManager.ResetConnections();
  RpcClientManager.SetProtocol(TVelRpcClientManager::protRpcp);
  RpcClientManager.Host = "localhost";
  RpcClientManager.Port = sim.Port();
  RpcClientManager.Authenticate = true;
  RpcClientManager.Username = NewUniqueHash() + "-" + kSimUser;
  RpcClientManager.Password = kSimPassword;
  RpcClientManager.ConnectTimeout = 10000;
  RpcClientManager.ReadTimeout = 30000;
  RpcClientManager.MaxClients = 4;
  TVelRpcClient* client = RpcClientManager.Acquire();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Call("Sim.Echo", "wizard"), "wizard");
  RpcClientManager.Release(client);
  // The echoed call left the client connected, so it is pooled.
  EXPECT_EQ(RpcClientManager.IdleCount(), 1u);
  RpcClientManager.CloseAll();
  RpcClientManager.ResetConnections();
}

}  // namespace
