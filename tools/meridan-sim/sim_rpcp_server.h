// The simulator's RPCP port: plain and TLS connections on one port, told apart by the first
// byte (a TLS handshake record starts with 0x16, a frame with "R"). One thread per connection;
// frames are read and answered one at a time, with the fault behaviour of the options.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>

#include "sim_listener.h"
#include "sim_service.h"

struct TSimRpcpOptions {
  // Every answer waits this long.
  int32_t DelayMs = 0;
  // Per connection: requests after the first N are not answered; the connection is closed.
  int32_t DropAfter = -1;
  // Per connection: requests after the first N are answered with a line that is no frame.
  int32_t GarbageAfter = -1;
  // Per connection: requests after the first MisbehaveAfter get a broken answer of this kind:
  // negative-length, huge-length, short-body, close-mid-body, long-line, bad-version,
  // bad-command, zip-bomb (a compressed body that expands beyond the clients' limit).
  std::string Misbehave;
  int32_t MisbehaveAfter = 0;
  // When set, the faults above (the delay included) strike only requests whose method or
  // file name matches, and only those are counted: a fault inside one phase of a run. RPCP
  // only; an HTTP connection then has no faults.
  std::optional<std::regex> FaultMethod;
  bool RequireTls = false;
  // HTTP only: downloads are answered with Content-Encoding "deflate" (RPCP compresses the
  // answers of compressed requests anyway).
  bool DeflateDownloads = false;
};

class TSimRpcpServer {
 public:
  // Largest request body taken; a bigger announcement closes the connection.
  static constexpr int64_t MaxRequestBody = int64_t{1} << 30;

  TSimRpcpServer(TSimService& service, boost::asio::ssl::context& tls, TSimRpcpOptions options);

  // Binds to address:port (0 picks a free port) and starts accepting.
  void Start(const std::string& address, uint16_t port) { listener_.Start(address, port); }
  uint16_t Port() const { return listener_.Port(); }
  // Closes the port and every connection, waits for their threads.
  void Stop() { listener_.Stop(); }

 private:
  void Serve(boost::asio::ip::tcp::socket socket);
  template <class Stream>
  void ServeFrames(Stream& stream);

  TSimService& service_;
  boost::asio::ssl::context& tls_;
  const TSimRpcpOptions options_;
  TSimListener listener_;
};
