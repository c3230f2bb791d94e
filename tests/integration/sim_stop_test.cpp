// Both simulators end within a second of SIGTERM, whatever their connections are doing: a test
// run or a script never waits for a simulator, nor has to kill it.
#if defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH) && defined(MERIDAN_SIM_PATH)

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/vel_sourcedb.h"
#include "rpc/client/vel_rpcpheader.h"
#include "support/child_process.h"
#include "support/meridan_sim_process.h"
#include "support/source_fixture.h"

namespace {

using tickora::test::ChildProcess;
using tickora::test::RunSampleDb;
using tickora::test::TempFolder;

// These credentials are the ones the source simulator is started with and the stalled connection
// logs in with.
constexpr const char* kUser = "sa";
constexpr const char* kPassword = "Geheim-1";

// What keeps a connection busy while the simulator is told to stop; ended after the stop.
struct TBusyClients {
  std::vector<int> sockets;
  std::vector<std::thread> threads;
  // The destructor runs at the end of each loop iteration, after the simulator has been stopped.
  // It closes the raw sockets and joins the client threads.
  ~TBusyClients() {
    for (const int fd : sockets)
      ::close(fd);
    for (std::thread& t : threads)
      t.join();
  }
  // A plain connection that sends bytes and then waits.
  void Send(int port, const std::string& bytes) {
    // SOCK_CLOEXEC keeps the socket out of simulators that are started later as child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets.push_back(fd);
    // MSG_NOSIGNAL turns a send on a closed peer into an error return instead of SIGPIPE.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
};

// A PRELOGIN message with nothing but the option list's terminator.
const std::string kPrelogin("\x12\x01\x00\x09\x00\x00\x01\x00\xFF", 9);

// A complete call header ending in a newline lets the simulator read the whole request before the
// row's delay holds back its answer. The credentials match those the Meridan rows start it with.
std::string RpcpCall() {
  TVelRpcpHeader header;
  header.Command = TVelRpcpHeader::cmdCall;
  header.KeepAlive = true;
  header.Method = "Sim.Echo";
  header.Username = "admin";
  header.Password = "pw";
  std::string line;
  header.Encode(line);
  return line + "\n";
}

struct TRow {
  const char* name;
  bool meridan;
  std::vector<std::string> args;
  // The row's function opens its connections and leaves them in the state the row names, before
  // the simulator is stopped.
  std::function<void(int port, TBusyClients& busy)> occupy;
};

TEST(SimulatorStop, SigtermEndsTheProgramWithinASecondWhateverItsConnectionsDo) {
  TempFolder dir("sim_stop");
  // The source simulator needs a database, so a sample with one ticket is written once for all
  // source rows.
  RunSampleDb(ZRK_SAMPLE_DB_PATH, {"--out", dir.File("z.db"), "--tickets", "1"});
  const std::vector<TRow> rows = {
      {"source: half a packet",
       false,
       {},
       [](int port, TBusyClients& b) { b.Send(port, "\x12\x01"); }},
      {"source: answer delayed",
       false,
       {"--delay-ms", "60000"},
       [](int port, TBusyClients& b) { b.Send(port, kPrelogin); }},
      {"source: statement stalled",
       false,
       {"--stall-after", "0"},
       [](int port, TBusyClients& b) {
         // Connect blocks until the stalled simulator ends, so it runs on its own thread, which
         // the destructor joins.
         b.threads.emplace_back([port] {
           TVelSourceConnection connection;
           connection.Server = "127.0.0.1";
           connection.Port = port;
           connection.Username = kUser;
           connection.Password = kPassword;
           try {
             connection.Connect();  // its first statement gets no answer
           } catch (const EVelDatabaseError&) {
           }
         });
       }},
      {"target: half a header line",
       true,
       {},
       [](int port, TBusyClients& b) { b.Send(port, "RPCP"); }},
      {"target: TLS handshake begun",
       true,
       {},
       [](int port, TBusyClients& b) { b.Send(port, "\x16"); }},
      {"target: answer delayed",
       true,
       {"--delay", "60000"},
       [](int port, TBusyClients& b) { b.Send(port, RpcpCall()); }},
  };
  // Each row starts a fresh simulator, so no row's connections affect another row.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<ChildProcess> source;
    std::unique_ptr<TMeridanSimProcess> target;
    int port = 0;
    if (row.meridan) {
      std::vector<std::string> args = {"--user", "admin", "--password", "pw"};
      args.insert(args.end(), row.args.begin(), row.args.end());
      target = std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, args);
      port = target->Port();
    } else {
      std::vector<std::string> args = {
          ZRK_SQLSERVER_SIM_PATH, "--db",   dir.File("z.db"), "--port", "0", "--user", kUser,
          "--password",           kPassword};
      args.insert(args.end(), row.args.begin(), row.args.end());
      source = std::make_unique<ChildProcess>(args);
      port = source->Port();
    }
    // busy is declared after source and target, so it is destroyed first, at the end of the
    // iteration and after Stop.
    TBusyClients busy;
    row.occupy(port, busy);
    // Time for the simulator to take the bytes and settle into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Only the stop is timed, not the start or the settling pause.
    const auto start = std::chrono::steady_clock::now();
    bool cleanExit = false;
    if (target) {
      cleanExit = target->Stop() == 0;
    } else {
      const int status = source->Stop();
      // A clean exit means a normal exit with status 0; a kill by a signal gives WIFEXITED false.
      cleanExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(cleanExit) << "ended by SIGTERM itself, not killed";
  }
}

}  // namespace

#endif
