#include "cli/vel_migratestop.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "cli/vel_migrateoptions.h"
#include "cli/vel_migratepassword.h"
#include "engine/vel_convertthread.h"

void TVelOperatorStop::Install() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([this, signals] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      if (!Request()) EndAtOnce();
    }
  }).detach();
}

void TVelOperatorStop::Attach(TVelConvertThread* thread) {
  std::lock_guard lock(lock_);
  thread_ = thread;
  attached_ = true;
}

void TVelOperatorStop::Detach() {
  std::lock_guard lock(lock_);
  thread_ = nullptr;
}

void TVelOperatorStop::SetCleanup(std::function<void()> cleanup) {
  std::lock_guard lock(lock_);
  cleanup_ = std::move(cleanup);
}

bool TVelOperatorStop::Request() {
  std::lock_guard lock(lock_);
  const int count = ++requests_;
  if (!attached_ || count > 1) return false;
  if (thread_) thread_->Terminate();
  return true;
}

void TVelOperatorStop::EndAtOnce() {
  RestoreTerminalEcho();
  static const char message[] = "\ntickora-migrate: ended at once by the operator.\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
  std::function<void()> cleanup;
  {
    std::lock_guard lock(lock_);
    cleanup = cleanup_;
  }
  if (cleanup) cleanup();
  ::_exit(meStopped);
}
