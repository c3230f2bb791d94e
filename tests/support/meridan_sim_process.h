// Runs meridan-sim as a child process on free ports for the length of a test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class TMeridanSimProcess {
 public:
  // Starts the simulator with --port 0 (unless args name a port) and the given extra arguments
  // and waits for its "listening on" line and its "http on" line.
  explicit TMeridanSimProcess(const std::string& program, std::vector<std::string> args,
                              std::chrono::milliseconds startTimeout = std::chrono::seconds(20)) {
    if (std::find(args.begin(), args.end(), "--port") == args.end())
      args.insert(args.begin(), {"--port", "0"});
    args.insert(args.begin(), program);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
    if (rc != 0) {
      close(stdout_);
      throw std::runtime_error("cannot start " + program);
    }
    const std::string prefix = "listening on 127.0.0.1:";
    const std::string line = ReadLine(startTimeout);
    if (line.rfind(prefix, 0) != 0) {
      Stop();
      throw std::runtime_error("meridan-sim did not start: \"" + line + "\"");
    }
    port_ = static_cast<uint16_t>(std::stoi(line.substr(prefix.size())));
    const std::string httpPrefix = "http on 127.0.0.1:";
    const std::string httpLine = ReadLine(startTimeout);
    if (httpLine.rfind(httpPrefix, 0) == 0) {
      httpPort_ = static_cast<uint16_t>(std::stoi(httpLine.substr(httpPrefix.size())));
    }
  }

  ~TMeridanSimProcess() { Stop(); }
  TMeridanSimProcess(const TMeridanSimProcess&) = delete;
  TMeridanSimProcess& operator=(const TMeridanSimProcess&) = delete;

  uint16_t Port() const { return port_; }
  // The XML-RPC/JSON-RPC port; 0 when the simulator did not report one.
  uint16_t HttpPort() const { return httpPort_; }
  pid_t Pid() const { return pid_; }

  // The next line the simulator prints, or "" after the timeout or at its end.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const size_t lf = buffered_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffered_.substr(0, lf);
        buffered_.erase(0, lf + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[512];
      const ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Sends a signal (SIGUSR1 writes the dump).
  void Signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
  }

  // SIGTERM and wait; returns the exit status (-1 when it had to be killed).
  int Stop() {
    if (pid_ <= 0) return exitStatus_;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      usleep(50000);
      if (i == 199) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        exitStatus_ = -1;
      }
    }
    pid_ = -1;
    if (stdout_ >= 0) close(stdout_);
    stdout_ = -1;
    return exitStatus_;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  uint16_t port_ = 0;
  uint16_t httpPort_ = 0;
  int exitStatus_ = -1;
  std::string buffered_;
};
