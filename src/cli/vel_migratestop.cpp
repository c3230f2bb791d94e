#include "cli/vel_migratestop.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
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

void TVelOperatorStop::SetLastWords(std::function<void(TVelConvertThread* running)> lastWords) {
  std::lock_guard lock(lock_);
  lastWords_ = std::move(lastWords);
}

void TVelOperatorStop::EndAtOnce() {
  RestoreTerminalEcho();
  std::function<void()> cleanup;
  {
    // Held while the last words run: the run cannot detach and go away meanwhile.
    std::lock_guard lock(lock_);
    cleanup = cleanup_;
    if (lastWords_) {
      try {
        lastWords_(thread_);
      } catch (...) {
        // Ending at once must not fail on what it says.
      }
    } else {
      std::fputs("\ntickora-migrate: ended at once by the operator.\n", stderr);
    }
  }
  if (cleanup) cleanup();
  // _exit skips the buffers: what stdout holds when it is a file or a pipe must still arrive.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(meStopped);
}
