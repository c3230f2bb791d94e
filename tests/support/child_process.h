// A program started by a test: its standard output is read line by line (to learn the port a
// simulator listens on), and it is stopped with SIGTERM when the object goes away.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tickora::test {

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args) {
    if (args.empty()) throw std::invalid_argument("ChildProcess: no program");
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    }
    out_ = fds[0];
  }

  ~ChildProcess() {
    if (pid_ > 0) Terminate();
    if (out_ >= 0) ::close(out_);
  }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line of output that starts with prefix (earlier lines are skipped); throws when the
  // program ends or says nothing of the kind in time.
  std::string WaitForLine(std::string_view prefix,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        throw std::runtime_error("no line \"" + std::string(prefix) + "\" from the child in time");
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
        throw std::runtime_error("poll failed");
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0)
        throw std::runtime_error("the child ended before \"" + std::string(prefix) + "\"");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // The port of "listening on 127.0.0.1:<port>".
  int Port() {
    if (port_ == 0) {
      const std::string line = WaitForLine("listening on 127.0.0.1:");
      port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }
    return port_;
  }

  // Sends SIGTERM and waits (SIGKILL after 20 s). Returns the exit code, or -signal when the
  // program was killed by a signal.
  int Terminate() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGTERM);
    return Wait(std::chrono::seconds(20));
  }

  // Waits for the program to end on its own (SIGKILL after the timeout).
  int Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  int status_ = 0;
  std::string buffer_;
};

}  // namespace tickora::test
