// Shared set-up of the RPCP integration tests: a simulator child process and clients for it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rpc/client/vel_rpcpclient.h"
#include "support/meridan_sim_process.h"

// `inline` lets each test file that includes this header share one definition.
inline const char* kSimUser = "admin";
inline const char* kSimPassword = "secret";

class RpcpFixture : public ::testing::Test {
 protected:
  // Each test gets its own folder under the temp directory, named after the process id and the
  // test. Any leftover folder of that name is removed first.
  void SetUp() override {
    // Parametrised tests carry a "/" in their name.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    workDir_ = std::filesystem::temp_directory_path() /
               ("rpcp_test_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(workDir_);
    std::filesystem::create_directories(workDir_);
  }

  void TearDown() override {
    // The simulators are destroyed before their folder, which holds their dump files, is removed.
    sims_.clear();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(workDir_, ignored);
  }

  // Starts a simulator with the test user and the given fault flags; returns it.
  TMeridanSimProcess& StartSim(std::vector<std::string> args = {},
                               const std::string& password = kSimPassword) {
    // The dump file is numbered with sims_.size() before the push, so simulator i writes dump
    // i.json, which Dump finds again by that index.
    args.insert(args.end(),
                {"--user", kSimUser, "--password", password, "--dump", DumpFile(sims_.size())});
    sims_.push_back(std::make_unique<TMeridanSimProcess>(MERIDAN_SIM_PATH, std::move(args)));
    return *sims_.back();
  }

  // The client is built directly, outside any manager, with the fixture's fixed credentials and
  // with KeepAlive set.
  std::unique_ptr<TVelRpcpClient> NewClient(const TMeridanSimProcess& sim, bool tls = false) {
    auto client = std::make_unique<TVelRpcpClient>();
    client->Host = "127.0.0.1";
    client->Port = sim.Port();
    client->UseTls = tls;
    client->Authenticate = true;
    client->Username = "0123456789abcdef0123456789ABCDEF-" + std::string(kSimUser);
    client->Password = kSimPassword;
    client->ConnectTimeout = 5000;
    client->ReadTimeout = 10000;
    client->KeepAlive = true;
    client->DataDirectory = (workDir_ / "data").string() + "/";
    return client;
  }

  std::string DumpFile(size_t index) const {
    return (workDir_ / ("dump" + std::to_string(index) + ".json")).string();
  }

  // Asks the simulator for a snapshot and reads it.
  nlohmann::json Dump(TMeridanSimProcess& sim) {
    size_t index = 0;
    while (index < sims_.size() && sims_[index].get() != &sim)
      ++index;
    const std::string file = DumpFile(index);
    // The old snapshot is deleted first, so that the existence check waits for a new one.
    std::filesystem::remove(file);
    sim.Signal(SIGUSR1);
    // The wait for the snapshot is at most 250 polls of 20 ms, which is 5 seconds.
    for (int i = 0; i < 250 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
  }

  std::string WriteFile(const std::string& name, const std::string& data) {
    const std::string path = (workDir_ / name).string();
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Bytes of every value, in a pattern that compresses a little.
  static std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
      data[i] = static_cast<char>((i * 31 + i / 97) & 0xFF);
    return data;
  }

  std::filesystem::path workDir_;
  // The vector owns the simulator processes; references returned by StartSim stay valid until
  // TearDown clears it.
  std::vector<std::unique_ptr<TMeridanSimProcess>> sims_;
};

// The message of what fn throws, "" when it throws nothing.
template <class Fn>
std::string ErrorOf(Fn&& fn) {
  // Only exceptions derived from std::exception are caught; anything else passes through.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
