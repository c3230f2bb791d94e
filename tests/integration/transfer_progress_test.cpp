// The work callbacks of all three transports during calls, uploads and downloads: each transfer
// is announced with its size, its counts rise to exactly that size, and it ends.
#include "rpc/api/rpc_userslib_intf.h"
#include "rpc/client/vel_jsonclient.h"
#include "rpc/client/vel_xmlrpcclient.h"
#include "rpcp_fixture.h"

namespace {

struct TPhase {
  TVelWorkMode Mode;
  int64_t Total = 0;
  std::vector<int64_t> Counts;
  bool Ended = false;
};

// Records the callbacks of one client as transfer phases and checks their form on the way.
class TWorkLog {
 public:
  explicit TWorkLog(TVelRpcClient& client) : client_(client) {
    client.OnWorkBegin = [this](TVelRpcClient& sender, TVelWorkMode mode, int32_t total) {
      EXPECT_EQ(&sender, &client_);
      EXPECT_TRUE(phases_.empty() || phases_.back().Ended) << "begin inside a transfer";
      phases_.push_back(TPhase{mode, total, {}, false});
    };
    client.OnWork = [this](TVelRpcClient& sender, TVelWorkMode mode, int32_t count) {
      EXPECT_EQ(&sender, &client_);
      ASSERT_FALSE(phases_.empty() || phases_.back().Ended) << "work outside a transfer";
      TPhase& phase = phases_.back();
      EXPECT_EQ(mode, phase.Mode);
      EXPECT_TRUE(phase.Counts.empty() || count > phase.Counts.back()) << "count not rising";
      phase.Counts.push_back(count);
    };
    client.OnWorkEnd = [this](TVelRpcClient& sender) {
      EXPECT_EQ(&sender, &client_);
      ASSERT_FALSE(phases_.empty() || phases_.back().Ended) << "end outside a transfer";
      phases_.back().Ended = true;
    };
  }
  ~TWorkLog() {
    client_.OnWorkBegin = nullptr;
    client_.OnWork = nullptr;
    client_.OnWorkEnd = nullptr;
  }

  // The finished phases since the last call.
  std::vector<TPhase> Take() {
    for (const TPhase& phase : phases_) {
      EXPECT_TRUE(phase.Ended);
      EXPECT_FALSE(phase.Counts.empty());
      if (!phase.Counts.empty()) {
        EXPECT_EQ(phase.Counts.back(), phase.Total);
      }
    }
    return std::exchange(phases_, {});
  }

 private:
  TVelRpcClient& client_;
  std::vector<TPhase> phases_;
};

class TransferProgressTest : public RpcpFixture, public ::testing::WithParamInterface<uint8_t> {
 protected:
  std::unique_ptr<TVelRpcClient> NewTransport(const TMeridanSimProcess& sim) {
    if (GetParam() == 0) return NewClient(sim);
    std::unique_ptr<TVelHttpClient> client;
    if (GetParam() == 1) {
      client = std::make_unique<TVelXmlRpcClient>();
    } else {
      client = std::make_unique<TVelJsonClient>();
    }
    client->Host = "127.0.0.1";
    client->Port = sim.HttpPort();
    client->Authenticate = true;
    client->Username = kSimUser;
    client->Password = kSimPassword;
    client->ReadTimeout = 10000;
    client->KeepAlive = true;
    client->DataDirectory = (workDir_ / "data").string() + "/";
    return client;
  }

  bool Rpcp() const { return GetParam() == 0; }
};

// An RPCP request also carries its header line; HTTP counts the body alone.
void ExpectRequestSize(const TPhase& phase, int64_t body, bool withHeader) {
  EXPECT_EQ(phase.Mode, TVelWorkMode::wmWrite);
  if (withHeader) {
    EXPECT_GT(phase.Total, body);
    EXPECT_LT(phase.Total, body + 400);
  } else {
    EXPECT_EQ(phase.Total, body);
  }
}

TEST_P(TransferProgressTest, UploadCountsTheFileInRisingSteps) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewTransport(sim);
  const std::string data = Pattern(1000000);
  const std::string path = WriteFile("upload.bin", data);
  TWorkLog log(*client);
  client->UploadFile("SimFile1", path, false, TDateTime(0), false);
  const std::vector<TPhase> phases = log.Take();
  // The answer of an upload has no body, so nothing is read.
  ASSERT_EQ(phases.size(), 1u);
  ExpectRequestSize(phases[0], static_cast<int64_t>(data.size()), Rpcp());
  // A megabyte goes in several steps, not in one.
  EXPECT_GE(phases[0].Counts.size(), 4u);

  // Compressed, the counts are those of the bytes sent.
  client->Compression = true;
  client->UploadFile("SimFile2", path, false, TDateTime(0), false);
  const std::vector<TPhase> compressed = log.Take();
  ASSERT_EQ(compressed.size(), 1u);
  EXPECT_LT(compressed[0].Total, static_cast<int64_t>(data.size()));
  EXPECT_EQ(Dump(sim)["files"][1]["size"], data.size());
}

TEST_P(TransferProgressTest, DownloadCountsTheBodyRead) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewTransport(sim);
  TWorkLog log(*client);
  std::string name;
  const std::string temp = client->DownloadFile("SimData1000000", name);
  EXPECT_EQ(std::filesystem::file_size(temp), 1000000u);
  const std::vector<TPhase> phases = log.Take();
  // RPCP writes its request line first; an HTTP GET has no body to send.
  ASSERT_EQ(phases.size(), Rpcp() ? 2u : 1u);
  const TPhase& read = phases.back();
  EXPECT_EQ(read.Mode, TVelWorkMode::wmRead);
  EXPECT_EQ(read.Total, 1000000);
  EXPECT_GE(read.Counts.size(), 4u);
  if (Rpcp()) ExpectRequestSize(phases[0], 0, true);
}

TEST_P(TransferProgressTest, CallWritesThenReads) {
  TMeridanSimProcess& sim = StartSim();
  auto client = NewTransport(sim);
  TWorkLog log(*client);
  if (Rpcp()) {
    const std::string body = Pattern(200000);
    EXPECT_EQ(client->Call("Sim.Echo", body), body);
    const std::vector<TPhase> phases = log.Take();
    ASSERT_EQ(phases.size(), 2u);
    ExpectRequestSize(phases[0], static_cast<int64_t>(body.size()), true);
    EXPECT_EQ(phases[1].Mode, TVelWorkMode::wmRead);
    EXPECT_EQ(phases[1].Total, static_cast<int64_t>(body.size()));
  } else {
    EXPECT_EQ(rpc_userslib::TRpcUsers(*client).GetUserInfo()->ID, 1);
    const std::vector<TPhase> phases = log.Take();
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0].Mode, TVelWorkMode::wmWrite);
    EXPECT_GT(phases[0].Total, 0);
    EXPECT_EQ(phases[1].Mode, TVelWorkMode::wmRead);
    EXPECT_GT(phases[1].Total, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, TransferProgressTest, ::testing::Values(0, 1, 2),
                         [](const auto& info) {
                           return info.param == 0 ? "Rpcp" : info.param == 1 ? "XmlRpc" : "Json";
                         });

}  // namespace
