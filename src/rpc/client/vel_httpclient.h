// What the XML-RPC and JSON-RPC transports share: HTTP POST and GET on libcurl with the URL,
// header, content-type, compression, file-transfer and error rules of both; the two differ only
// in their envelope, content type and fault reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "rpc/client/vel_rpcclient.h"

class TVelHttpClient : public TVelRpcClient {
 public:
  static constexpr uint16_t DefaultPort = 80;
  // Largest answer taken into memory (256 MiB); downloads go to a file and have no such limit.
  static constexpr int64_t MaxResponseBody = int64_t{256} * 1024 * 1024;
  static constexpr size_t MaxHeaderLine = 65535;

  bool UseTls = false;
  // How the server's certificate is checked; a setting without UseTls refuses to connect.
  TVelTlsTrust Trust;
  // Path prefix of every URL.
  std::string Path;

  ~TVelHttpClient() override;

  std::string Call(const std::string& method, const std::string& params) override;
  void UploadFile(const std::string& target, const std::string& fileName, bool convert,
                  TDateTime created, bool antivirus) override;
  std::string DownloadFile(const std::string& target, std::string& remoteFileName) override;
  bool IsConnected() override;
  // Safe from another thread: a running request fails at once; the next one reconnects.
  void Abort() override;

  // The URL of a request with the given suffix.
  std::string Url(const std::string& suffix) const;

 protected:
  TVelHttpClient(uint8_t encoding, std::string path);

  // "text/xml" or "application/json": Accept and Content-Type of calls, and the type a reply
  // with a result or fault must have.
  virtual std::string ReplyContentType() const = 0;
  virtual std::string BuildRequest(const std::string& method, const std::string& params) const = 0;
  // Raises the server's fault when the reply is one.
  virtual void CheckFault(const std::string& reply) const = 0;

 private:
  struct TResponse;
  class TConnection;

  void Connect();
  void Disconnect();
  // Sends a POST of body (or of the file when fileName is set) and returns the reply.
  TResponse Post(const std::string& suffix, const std::string& body, const std::string& fileName,
                 const std::string& contentType, const std::string& accept);
  void CheckContentType(const TResponse& response) const;

  std::mutex connectionLock_;
  std::unique_ptr<TConnection> connection_;
};
