// The RPCP transport: one escaped header line and a body per request and per response, over a
// pooled TCP connection, plain or TLS 1.2.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "rpc/client/vel_rpcclient.h"
#include "rpc/client/vel_rpcpconnection.h"
#include "rpc/client/vel_rpcpheader.h"

class TVelRpcpClient : public TVelRpcClient {
 public:
  static constexpr uint16_t DefaultPort = 9000;
  // Largest call result taken into memory (256 MiB); a response announcing more is refused
  // before anything is read. Bodies are read in chunks, so a false announcement costs nothing.
  static constexpr int32_t MaxResponseBody = 256 * 1024 * 1024;

  bool UseTls = false;
  // How the server's certificate is checked; a setting without UseTls refuses to connect.
  TVelTlsTrust Trust;

  TVelRpcpClient();
  ~TVelRpcpClient() override;

  std::string Call(const std::string& method, const std::string& params) override;
  void UploadFile(const std::string& target, const std::string& fileName, bool convert,
                  TDateTime created, bool antivirus) override;
  std::string DownloadFile(const std::string& target, std::string& remoteFileName) override;
  bool IsConnected() override;
  // Safe from another thread: a blocked operation fails at once; the next one reconnects.
  void Abort() override;

 private:
  void Connect();
  void Disconnect();
  void FillRequest(uint8_t command, const std::string& method, const std::string& fileName,
                   int64_t contentLength);
  std::string EncodeRequest() const;
  void ReadResponseHeader();
  // Reads the response body into memory, or hands it to sink.
  std::string ReadResponseBody();

  // Guards connection_ against Abort from another thread; the owning thread changes the
  // pointer only while holding it.
  std::mutex connectionLock_;
  std::unique_ptr<TVelRpcpConnection> connection_;
  TVelRpcpHeader request_;
  TVelRpcpHeader response_;
};
