/*
 * Checks the part of the RPC client that every transport shares, through a subclass whose
 * transport methods send nothing and which exposes the protected helpers. The tests cover the
 * defaults, the query text built for uploads, how server fault codes map onto error classes, zlib
 * compression of request bodies, and temporary file names and upload checks. The fixture gives
 * each test its own temporary folder, named from the process id and the test name, and deletes it
 * with all its contents afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "rpc/client/vel_rpcclient.h"
#include "text/vel_utils.h"

namespace {

// The shared part of every transport, reached through a client that sends nothing.
class TIdleClient : public TVelRpcClient {
 public:
  // The base is built with 2, which the Defaults test reads back as Encoding.
  TIdleClient() : TVelRpcClient(2) {}
  std::string Call(const std::string&, const std::string&) override { return {}; }
  void UploadFile(const std::string&, const std::string&, bool, TDateTime, bool) override {}
  std::string DownloadFile(const std::string&, std::string&) override { return {}; }
  bool IsConnected() override { return false; }
  void Abort() override {}

  using TVelRpcClient::CheckUploadFile;
  using TVelRpcClient::CompressFileToTemp;
  using TVelRpcClient::DecompressBody;
  using TVelRpcClient::EncodeRequestBody;
  using TVelRpcClient::NewTempFileName;
};

// Returns the message of any std::exception the action throws, or "(no error)", so a missing throw
// fails as an ordinary string mismatch.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

class RpcClientCore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set here; the folder is created later by NewTempFileName, and remove_all
    // does not fail when it was never made.
    folder_ = std::filesystem::temp_directory_path() /
              ("rpcclient_core_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(RpcClientCore, Defaults) {
  TIdleClient client;
  EXPECT_EQ(client.Encoding, 2);
  EXPECT_EQ(client.ClientAgent(), "MERIDAN RPC Client 1.0.0 build 1");
  EXPECT_EQ(client.ConnectTimeout, 0);
  EXPECT_FALSE(client.Compression);
  EXPECT_FALSE(client.KeepAlive);
  EXPECT_FALSE(client.Authenticate);
}

TEST_F(RpcClientCore, UploadTargetText) {
  // False flags are written as 0 and true flags as -1, and a zero date adds no created parameter.
  EXPECT_EQ(TVelRpcClient::UploadTargetText("ItemNewAttachment42", false, TDateTime(0), false),
            "ItemNewAttachment42?convert=0&antivirus=0");
  // A date before the epoch, and values that are no date at all, leave the server's own time.
  for (const double none : {-1.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e300}) {
    EXPECT_EQ(TVelRpcClient::UploadTargetText("T", true, TDateTime(none), true),
              "T?convert=-1&antivirus=-1")
        << none;
  }
  // Single-digit parts show that the created value is zero-padded and has a space between date and
  // time.
  const TDateTime created = EncodeDateTime({2024, 3, 5, 7, 8, 9, 0});
  EXPECT_EQ(TVelRpcClient::UploadTargetText("T", false, created, true),
            "T?convert=0&antivirus=-1&created=2024-03-05 07:08:09");
}

TEST_F(RpcClientCore, FaultMapping) {
  struct TCase {
    int32_t code;
    bool user;
    int32_t expected;
  };
  // In these cases codes above 700 become user errors with 700 taken off (701 gives 1, 1234 gives
  // 534), while 700 and below, negative codes included, stay plain errors with their code
  // unchanged; the message passes through in every case.
  for (const TCase c : {TCase{700, false, 700}, TCase{701, true, 1}, TCase{1, false, 1},
                        TCase{-5, false, -5}, TCase{1234, true, 534}}) {
    try {
      VelRaiseServerFault(c.code, "Gruppe gesperrt");
      ADD_FAILURE() << "no error for " << c.code;
    } catch (const EVelRpcError& error) {
      EXPECT_EQ(dynamic_cast<const EVelRpcUserError*>(&error) != nullptr, c.user) << c.code;
      EXPECT_EQ(error.Code, c.expected);
      EXPECT_STREQ(error.what(), "Gruppe gesperrt");
    }
  }
  // Built from a printf-style format, its arguments and a code.
  const EVelRpcError formatted("Fault %s (%d)", {"x", 5}, 3);
  EXPECT_STREQ(formatted.what(), "Fault x (5)");
  EXPECT_EQ(formatted.Code, 3);
}

TEST_F(RpcClientCore, BodyCompression) {
  TIdleClient client;
  const std::string body(5000, 'a');
  // Compression is off by default, so the body passes through unchanged.
  EXPECT_EQ(client.EncodeRequestBody(body), body);
  client.Compression = true;
  const std::string packed = client.EncodeRequestBody(body);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);  // zlib, level 1
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x01);
  EXPECT_LT(packed.size(), body.size());
  EXPECT_EQ(TIdleClient::DecompressBody(packed), body);
  // An empty body decompresses to empty instead of failing, while bytes that are no zlib stream
  // throw.
  EXPECT_EQ(TIdleClient::DecompressBody(""), "");
  EXPECT_THROW(TIdleClient::DecompressBody("garbage"), std::exception);
}

TEST_F(RpcClientCore, TemporaryFilesAndUploadChecks) {
  TIdleClient client;
  // With no DataDirectory set, no name can be made.
  EXPECT_EQ(ErrorOf([&] { client.NewTempFileName(); }), "Invalid data directory");
  // Appending an empty element gives DataDirectory a trailing separator, so the name must start
  // with exactly that text, and the sub folder does not exist until NewTempFileName creates it.
  client.DataDirectory = (folder_ / "sub" / "").string();
  const std::string name = client.NewTempFileName();
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "sub"));
  EXPECT_EQ(name.substr(0, client.DataDirectory.size()), client.DataDirectory);
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  for (const char c : name.substr(client.DataDirectory.size()))
    EXPECT_FALSE(c >= 'A' && c <= 'Z');
  EXPECT_NE(client.NewTempFileName(), name);

  const std::string missing = (folder_ / "none.bin").string();
  EXPECT_EQ(ErrorOf([&] { TIdleClient::CheckUploadFile(missing); }),
            "File \"" + missing + "\" does not exist");
  // A missing source also makes the compression fail, and the check below shows that no temporary
  // file was left in the data directory.
  EXPECT_EQ(ErrorOf([&] { client.CompressFileToTemp(missing); }), "Error compressing file");
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "sub"));  // nothing left behind

  const std::string source = (folder_ / "data.bin").string();
  std::string content;
  // Multiplying by 7, which shares no factor with 256, makes the bytes cycle through every value.
  for (int i = 0; i < 70000; ++i)
    content += static_cast<char>(i * 7);
  // folder_ exists only because NewTempFileName created its sub folder above, so this write
  // depends on that order.
  ASSERT_TRUE(WriteStringToFile(source, content));
  TIdleClient::CheckUploadFile(source);
  const std::string packed = client.CompressFileToTemp(source);
  EXPECT_EQ(ZDecompressText(ReadFileToString(packed)), content);
}

}  // namespace
