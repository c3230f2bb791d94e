// The listening socket on 127.0.0.1 and one thread per client connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <thread>

#include "sim_options.h"

namespace tdssim {

class SimServer {
 public:
  // Binds and listens; raises std::runtime_error when the port cannot be had.
  explicit SimServer(SimOptions options);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  uint16_t Port() const { return port_; }
  // Accepts connections until Stop; then closes every open connection and waits for its thread.
  void Run();
  // Safe to call from a signal handler.
  void Stop();

 private:
  struct Client {
    int fd = -1;
    std::atomic<bool> finished{false};
    std::thread thread;
  };

  void Reap(bool all);

  SimOptions options_;
  int listenFd_ = -1;
  // Readable from Stop on, and never drained: the connections wait on it too.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  uint16_t port_ = 0;
  uint16_t nextSpid_ = 51;
  std::list<std::unique_ptr<Client>> clients_;
};

}  // namespace tdssim
