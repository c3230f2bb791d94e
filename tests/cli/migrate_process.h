// tickora-migrate run as a child process: arguments, an environment of the test's choosing, no
// terminal on stdin, stdout and stderr collected, signals on demand.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The test's own environment, read as the base that the constructor's env map then overrides.
extern char** environ;

namespace tickora::test {

struct MigrateResult {
  int ExitCode = -1;  // -1 when ended by a signal or killed after the timeout
  std::string Out;
  std::string Err;
};

class MigrateProcess {
 public:
  // env: variables to set (an empty value too); none removes the variable.
  MigrateProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env) {
    // A map keyed by name, so a variable from env replaces the inherited one: inherited LANG=en
    // plus env LANG=C leaves one LANG=C. The child also gets its variables sorted by name.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      // The split is at the first '=', so "A=b=c" gives name A and value "b=c". An entry with no
      // '=' is dropped.
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
      if (value)
        merged[name] = *value;
      else
        merged.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged)
      envText.push_back(name + "=" + value);
    std::vector<std::string> argv = args;
    // The program path becomes argv[0], ahead of the caller's arguments.
    argv.insert(argv.begin(), program);

    int out[2], err[2];
    // O_CLOEXEC leaves the child only the dup2 copies on descriptors 1 and 2, so no stray copy of
    // a write end keeps a pipe open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> av, ev;
    for (auto& a : argv)
      av.push_back(a.data());
    av.push_back(nullptr);
    for (auto& e : envText)
      ev.push_back(e.data());
    ev.push_back(nullptr);
    // After the spawn the parent closes its write ends. The child is then the only writer, so Read
    // sees end of file once the child exits.
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
      ::close(out[0]);
      ::close(err[0]);
      throw std::runtime_error("cannot start " + program);
    }
    // The reader thread owns both read ends and closes them itself.
    reader_ = std::thread([this, o = out[0], e = err[0]] { Read(o, e); });
  }

  // Without a prior Wait, the child is killed and reaped first. The join comes after, so the
  // reader can see the pipes close.
  ~MigrateProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  MigrateProcess(const MigrateProcess&) = delete;
  MigrateProcess& operator=(const MigrateProcess&) = delete;

  // True once stdout holds the text.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate also stops on ended_, so a finished program does not hold the caller until the
    // timeout. The result is still true only when the text was really seen.
    return changed_.wait_for(lock, timeout, [&] {
      return out_.find(text) != std::string::npos || ended_;
    }) && out_.find(text) != std::string::npos;
  }

  void Signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  // Waits for the end; kills the program after the timeout (ExitCode -1 then).
  MigrateResult Wait(std::chrono::milliseconds timeout) {
    MigrateResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
      // Polls every 20 ms rather than blocking, so the deadline can be checked.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Cleared so the destructor and Signal leave an already reaped pid alone.
    pid_ = -1;
    // Joined before copying out_ and err_, so output still in the pipes is included.
    if (reader_.joinable()) reader_.join();
    result.ExitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::lock_guard lock(mutex_);
    result.Out = out_;
    result.Err = err_;
    return result;
  }

 private:
  void Read(int out, int err) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      // A failed poll, such as one interrupted by a signal, is simply retried.
      if (::poll(fds, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        // POLLHUP and POLLERR also lead to read, which then returns 0 or an error and closes that
        // pipe.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
          continue;
        }
        std::lock_guard lock(mutex_);
        (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
        // Wakes WaitForOutput after each chunk it appends.
        changed_.notify_all();
      }
    }
    std::lock_guard lock(mutex_);
    // Set only once both pipes are closed.
    ended_ = true;
    changed_.notify_all();
  }

  // Positive only between a successful spawn and the reaping in Wait or the destructor.
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_, err_;
  bool ended_ = false;
};

}  // namespace tickora::test
