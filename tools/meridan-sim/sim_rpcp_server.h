// The simulator's RPCP port: plain and TLS connections on one port, told apart by the first
// byte (a TLS handshake record starts with 0x16, a frame with "R"). One thread per connection;
// frames are read and answered one at a time, with the fault behaviour of the options.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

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
  // bad-command.
  std::string Misbehave;
  int32_t MisbehaveAfter = 0;
  bool RequireTls = false;
};

class TSimRpcpServer {
 public:
  // Largest request body taken; a bigger announcement closes the connection.
  static constexpr int64_t MaxRequestBody = int64_t{1} << 30;

  TSimRpcpServer(TSimService& service, boost::asio::ssl::context& tls, TSimRpcpOptions options);
  ~TSimRpcpServer();

  // Binds to address:port (0 picks a free port) and starts accepting.
  void Start(const std::string& address, uint16_t port);
  uint16_t Port() const { return port_; }
  // Closes the port and every connection, waits for their threads.
  void Stop();

 private:
  struct TConnection {
    std::thread Thread;
    int Fd = -1;
    bool Finished = false;
  };

  void AcceptLoop();
  void Serve(TConnection& connection, boost::asio::ip::tcp::socket socket);
  template <class Stream>
  void ServeFrames(Stream& stream);
  bool Sleep(int32_t ms);
  void ReapFinished();

  TSimService& service_;
  boost::asio::ssl::context& tls_;
  const TSimRpcpOptions options_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable stopSignal_;
  std::atomic<bool> stopping_{false};
  std::list<TConnection> connections_;
};
