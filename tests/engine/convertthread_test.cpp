// The run's frame without a server: status, errors, the end handler, self-destruction and the
// log file. Runs against a local client manager whose server is not there.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../localisation/temp_folder.h"
#include "engine/vel_checkmnlogin.h"
#include "engine/vel_convertlog.h"
#include "engine/vel_convertthread.h"
#include "rpc/client/vel_rpcclientmanager.h"
#include "text/vel_utils.h"

namespace {

// A loopback port on which nobody listens.
uint16_t ClosedPort() {
  // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
  // Closing the socket leaves nothing listening there, so a connect to it is normally refused.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

std::vector<std::string> LogMessages(const std::string& file) {
  std::vector<std::string> messages;
  const std::string text = ReadFileToString(file);
  // Each line is a bracketed stamp, a message without CR or LF, and CRLF.
  static const std::regex line(R"(\[\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3}\] ([^\r\n]*)\r\n)");
  size_t consumed = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it) {
    // Each match must begin where the previous one ended, and together with the check on the size,
    // any byte between or after lines fails the test.
    EXPECT_EQ(static_cast<size_t>(it->position()), consumed) << "stray bytes in the log";
    consumed += static_cast<size_t>(it->length());
    messages.push_back((*it)[1]);
  }
  EXPECT_EQ(consumed, text.size());
  return messages;
}

struct RunResult {
  std::string Error;
  std::string Status;
  // Starting at -1 shows whether the end handler ran, since a run that failed early reports 0.
  int32_t Progress = -1;
  std::thread::id HandlerThread;
  std::string LogFile;
};

// Starts the thread, waits for its end and its destruction.
RunResult RunToEnd(std::unique_ptr<TVelConvertThread> thread) {
  RunResult result;
  std::promise<void> handled;
  // TakeError hands over the error and clears it, which the check after it confirms.
  thread->OnTerminate = [&](TVelConvertThread& sender) {
    result.Error = sender.HasError() ? sender.TakeError() : "";
    result.Status = sender.GetStatus();
    result.Progress = sender.GetProgress();
    EXPECT_FALSE(sender.HasError());
  };
  // The host's own thread, as a wizard would marshal the handler to its UI thread.
  thread->Synchronize = [&](const std::function<void()>& work) {
    std::thread host([&] {
      result.HandlerThread = std::this_thread::get_id();
      work();
    });
    host.join();
  };
  // The future is taken before Start, because Start takes the thread object; it yields the path of
  // the written log.
  auto written = thread->LogWritten();
  std::thread worker = TVelConvertThread::Start(std::move(thread));
  // The bound turns a hang into a failure instead of a blocked test.
  EXPECT_EQ(written.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  result.LogFile = written.get();
  worker.join();
  return result;
}

const std::string kBegin = "-------------------- Begin migration process --------------------";
const std::string kEnd = "-------------------- End migration process --------------------";

// The constructor removes the folder's earlier LogFile.txt and sets the idle status, zero
// progress, no error, all options on and Port 0.
TEST(ConvertThread, ConstructionDeletesThePreviousLogAndStartsIdle) {
  TempFolder folder;
  const std::string logFile = folder.Write("LogFile.txt", "old run");
  TVelRpcClientManager manager;
  TVelConvertThread thread(TVelConvertContext{folder.Path(), folder.Path(), ""}, &manager);
  EXPECT_FALSE(std::filesystem::exists(logFile));
  EXPECT_EQ(thread.GetStatus(), "Initialisiere...");
  EXPECT_EQ(thread.GetProgress(), 0);
  EXPECT_FALSE(thread.HasError());
  EXPECT_TRUE(thread.OptionLabelsAsTopics && thread.OptionUsers && thread.OptionSignatures &&
              thread.OptionTextBlocks && thread.OptionAccounts);
  EXPECT_EQ(thread.Port, 0);
  EXPECT_TRUE(thread.GetPhaseStats().empty());
}

TEST(ConvertThread, AFailedPreparationEndsTheRunWithTheError) {
  // No server, and a manager that hands out nothing: both end the run before any phase.
  const struct {
    const char* Name;
    bool Closed;
    const char* Error;
  } cases[] = {
      {"no server", false, ""},
      {"no client", true, "No connection to the MERIDAN server is available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder folder;
    TVelRpcClientManager manager;
    manager.Host = "127.0.0.1";
    manager.Port = ClosedPort();
    manager.ConnectTimeout = 2000;
    if (c.Closed) manager.CloseAll();
    auto thread = std::make_unique<TVelConvertThread>(
        TVelConvertContext{folder.Path(), folder.Path(), folder.File("run.log")}, &manager);
    const RunResult result = RunToEnd(std::move(thread));
    ASSERT_FALSE(result.Error.empty());
    EXPECT_NE(result.Error.find(c.Error), std::string::npos) << result.Error;
    EXPECT_NE(result.HandlerThread, std::thread::id());
    EXPECT_NE(result.HandlerThread, std::this_thread::get_id());
    // No phase began, so status and progress keep their values from construction.
    EXPECT_EQ(result.Status, "Initialisiere...");
    EXPECT_EQ(result.Progress, 0);
    EXPECT_EQ(result.LogFile, folder.File("run.log"));
    const auto messages = LogMessages(result.LogFile);
    // Four lines: the begin marker, an empty line, the exception with its error folded onto one
    // line, and the end marker.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], kBegin);
    EXPECT_EQ(messages[1], "");
    EXPECT_EQ(messages[2], "Exception: " + OneLineMessage(result.Error));
    EXPECT_EQ(messages[3], kEnd);
    // No client of the manager stays active after the failed run.
    EXPECT_EQ(manager.ActiveCount(), 0);
  }
}

// Execute runs the login test on this thread, once without and once with encryption, and copies
// its settings into the manager even though the login fails. The user name gets a fresh 32-digit
// hex token and a dash in front each time.
TEST(CheckMNLogin, ConfiguresTheManagerAndKeepsFailingSettings) {
  TVelRpcClientManager manager;
  std::string previousName;
  for (int round = 0; round < 2; ++round) {
    TVelCheckMNLoginThread test(&manager);
    test.Host = "127.0.0.1";
    test.Port = ClosedPort();
    test.Username = "admin";
    test.Password = "secret";
    test.UseEncryption = round == 1;
    test.TempPath = "/tmp/tickora-work/";
    test.Execute();
    ASSERT_TRUE(test.HasError());
    EXPECT_FALSE(test.TakeError().empty());
    // TakeError clears the error as it returns it.
    EXPECT_FALSE(test.HasError());
    // The failing settings stay, with a fresh token in front of the name every time.
    EXPECT_TRUE(std::regex_match(manager.Username, std::regex("[0-9A-F]{32}-admin")))
        << manager.Username;
    EXPECT_NE(manager.Username, previousName);
    previousName = manager.Username;
    EXPECT_EQ(manager.Host, "127.0.0.1");
    EXPECT_EQ(manager.Port, test.Port);
    EXPECT_EQ(manager.RpcpUseTls, round == 1);
    EXPECT_TRUE(manager.Authenticate);
    EXPECT_EQ(manager.Password, "secret");
    // The timeouts, the client limit and compression are set by the login test, not by anything
    // the test provides.
    EXPECT_EQ(manager.ConnectTimeout, 10000);
    EXPECT_EQ(manager.ReadTimeout, 30000);
    EXPECT_EQ(manager.MaxClients, 4);
    EXPECT_FALSE(manager.Compression);
    EXPECT_EQ(manager.DataDirectory, "/tmp/tickora-work/");
    EXPECT_EQ(manager.Protocol(), TVelRpcClientManager::protRpcp);
    // The manager's version is the text FileVersionText(false) returns.
    EXPECT_EQ(manager.Version, FileVersionText(false));
    EXPECT_EQ(manager.ActiveCount(), 0);
    EXPECT_FALSE(manager.Closed());
  }
}

}  // namespace
