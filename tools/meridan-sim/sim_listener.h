// A listening port of the simulator: accepts connections and serves each on a thread of its
// own; Stop closes the port and every connection and waits for the threads.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

class TSimListener {
 public:
  using TServe = std::function<void(boost::asio::ip::tcp::socket socket)>;

  explicit TSimListener(TServe serve);
  ~TSimListener();
  TSimListener(const TSimListener&) = delete;
  TSimListener& operator=(const TSimListener&) = delete;

  // Binds to address:port (0 picks a free port) and starts accepting.
  void Start(const std::string& address, uint16_t port);
  uint16_t Port() const { return port_; }
  void Stop();
  // Waits ms milliseconds; false when the listener stops meanwhile.
  bool Sleep(int32_t ms);

 private:
  struct TConnection {
    std::thread Thread;
    // A duplicate of the connection's descriptor, so that Stop can shut the socket down from
    // outside without racing the thread's own close; -1 once the thread is done with it.
    int Watch = -1;
    bool Finished = false;
  };

  void AcceptLoop();
  void ReapFinished(bool all);

  TServe serve_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::mutex mutex_;
  std::condition_variable stopSignal_;
  std::atomic<bool> stopping_{false};
  std::list<TConnection> connections_;
};
