// The operator's interrupt (Ctrl+C, SIGTERM) for tickora-migrate. While a migration runs, the
// first request asks it to stop at the next record boundary, so that the log is still written;
// a second request, or any request while no migration runs, ends the program at once.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class TVelConvertThread;

class TVelOperatorStop {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it,
  // and takes them on a thread of its own. Call before any other thread is started.
  void Install();

  // The run the first request stops; Detach before the thread object goes away. Requests after
  // Detach only count: the run has ended and its log is being written.
  void Attach(TVelConvertThread* thread);
  void Detach();
  bool Requested() const { return requests_ > 0; }

  // Runs before the program ends at once (removes the temporary folder).
  void SetCleanup(std::function<void()> cleanup);
  // Says the last words when the program ends at once: writes what can still be written (the
  // report) and prints the final message. Gets the attached run, or none, and runs while that
  // cannot go away. Without it a plain message is printed.
  void SetLastWords(std::function<void(TVelConvertThread* running)> lastWords);

  // What a request does; public for tests. Returns false when the program must end at once.
  bool Request();

 private:
  [[noreturn]] void EndAtOnce();

  std::mutex lock_;
  TVelConvertThread* thread_ = nullptr;
  bool attached_ = false;
  std::atomic<int> requests_{0};
  std::function<void()> cleanup_;
  std::function<void(TVelConvertThread*)> lastWords_;
};
