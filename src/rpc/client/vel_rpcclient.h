// The abstract client every caller sees; the transports (RPCP, XML-RPC, JSON-RPC) implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rpc/client/vel_rpcerror.h"
#include "rpc/client/vel_tlstrust.h"
#include "text/vel_datetime.h"

enum class TVelWorkMode : uint8_t { wmRead, wmWrite };

class TVelRpcClient {
 public:
  using TWorkEvent = std::function<void(TVelRpcClient& sender, TVelWorkMode mode, int32_t count)>;
  using TWorkEndEvent = std::function<void(TVelRpcClient& sender)>;

  TVelRpcClient(const TVelRpcClient&) = delete;
  TVelRpcClient& operator=(const TVelRpcClient&) = delete;
  virtual ~TVelRpcClient() = default;

  std::string Version = "1.0.0 build 1";
  int32_t ConnectTimeout = 0;  // ms
  int32_t ReadTimeout = 0;     // ms
  std::string Host;
  uint16_t Port = 0;
  bool Compression = false;
  bool KeepAlive = false;
  std::string DataDirectory;  // prefix of temporary files; ends with a path delimiter
  // The format code of the values this client carries: 0 binary, 1 XML-RPC, 2 JSON.
  const uint8_t Encoding;
  bool Authenticate = false;
  std::string Username;
  std::string Password;
  TWorkEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;
  // What the server presented in the last TLS handshake, also a refused one; empty without TLS.
  TVelPeerCertificate PeerCertificate;

  // Sends the encoded parameters to the remote method and returns the encoded response; a server
  // fault raises EVelRpcError or EVelRpcUserError.
  virtual std::string Call(const std::string& method, const std::string& params) = 0;
  virtual void UploadFile(const std::string& target, const std::string& fileName, bool convert,
                          TDateTime created, bool antivirus) = 0;
  // Stores the data in a new temporary file, whose path it returns; the caller deletes it.
  virtual std::string DownloadFile(const std::string& target, std::string& remoteFileName) = 0;
  virtual bool IsConnected() = 0;
  virtual void Abort() = 0;

  // "MERIDAN RPC Client " and the version.
  std::string ClientAgent() const { return "MERIDAN RPC Client " + Version; }
  // The target text of an upload: target "?convert=" flag "&antivirus=" flag, and "&created="
  // with "yyyy-mm-dd hh:nn:ss" when created is after 0; flags are "0" or "-1".
  static std::string UploadTargetText(std::string_view target, bool convert, TDateTime created,
                                      bool antivirus);

 protected:
  explicit TVelRpcClient(uint8_t encoding) : Encoding(encoding) {}

  // The request body as sent: compressed as one zlib stream (level 1) when Compression is set.
  std::string EncodeRequestBody(std::string body) const;
  // A response body the server marked compressed.
  static std::string DecompressBody(std::string_view body);
  // Raises "File "<path>" does not exist" for a missing upload file.
  static void CheckUploadFile(const std::string& fileName);
  // DataDirectory + a fresh lower-case unique identifier + ".tmp"; creates DataDirectory first and
  // raises "Invalid data directory" when it is empty or cannot be created.
  std::string NewTempFileName() const;
  // Compresses fileName into a new temporary file and returns its path; raises
  // "Error compressing file" on failure (and leaves no temporary file behind).
  std::string CompressFileToTemp(const std::string& fileName) const;
  // Raises before any connection is opened when trust is set but TLS is off: the certificate
  // the operator relies on could not be checked, and the password would go out in the clear.
  static void CheckTrustNeedsTls(bool useTls, const TVelTlsTrust& trust);
  // The work callbacks with this client as sender, counts clamped to int32.
  void NotifyWorkBegin(TVelWorkMode mode, int64_t total);
  void NotifyWork(TVelWorkMode mode, int64_t count);
  void NotifyWorkEnd();
};
