// A program started as a child process for integration tests: started with its arguments,
// its stdout read until it says "listening on 127.0.0.1:<port>", ended with SIGTERM.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tickora::test {

class ChildProcess {
 public:
  // Starts the program (argv[0] is its path) and waits up to timeout for the listening line.
  // stderr stays the test's own, so that the program's complaints show in the test output.
  explicit ChildProcess(std::vector<std::string> argv,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20))
      : argv_(std::move(argv)) {
    if (argv_.empty()) throw std::invalid_argument("ChildProcess: no program");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + Errno());
    pid_ = ::fork();
    if (pid_ < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      throw std::runtime_error("fork: " + Errno());
    }
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (auto& a : argv_)
        args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
    try {
      port_ = WaitForListening(timeout);
    } catch (...) {
      Stop();
      throw;
    }
    // Keep reading, so that a talkative program never blocks on a full pipe.
    drain_ = std::thread([this] {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buffer, static_cast<size_t>(n));
      }
    });
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Everything the program wrote to stdout so far.
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      pid_ = -1;
      return false;
    }
    return true;
  }

  // SIGTERM, then SIGKILL after a grace period; returns the wait status (-1 if already reaped).
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5)) {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      const auto deadline = std::chrono::steady_clock::now() + grace;
      int status = 0;
      for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      status_ = status;
      pid_ = -1;
    }
    // The program has ended, so the reader sees the end of the pipe.
    if (drain_.joinable()) drain_.join();
    if (out_ >= 0) {
      ::close(out_);
      out_ = -1;
    }
    return status_;
  }

 private:
  static std::string Errno() { return std::strerror(errno); }

  int WaitForListening(std::chrono::milliseconds timeout) {
    static const std::string marker = "listening on 127.0.0.1:";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto pos = output_.find(marker);
      if (pos != std::string::npos) {
        const auto end = output_.find('\n', pos);
        if (end != std::string::npos)
          return std::stoi(output_.substr(pos + marker.size(), end - pos - marker.size()));
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        throw std::runtime_error(argv_[0] + " did not say it was listening; it wrote: " + output_);
      pollfd p{out_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw std::runtime_error(argv_[0] + " ended before it was listening; it wrote: " + output_);
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  std::vector<std::string> argv_;
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  int status_ = -1;
  std::string output_;
  std::mutex mutex_;
  std::thread drain_;
};

}  // namespace tickora::test
