// The per-process temporary folder: created with its lock, deleted at the end, and the folders
// that killed processes left behind are deleted by the next start, and only those.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "../localisation/temp_folder.h"
#include "engine/vel_convertcontext.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// A process ID that no process has (a child that has ended and was reaped).
int EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// A child that takes its temporary folder below root, puts a work file in it and waits to be
// killed; its destructor never runs.
class OwnerProcess {
 public:
  explicit OwnerProcess(const std::string& root) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      try {
        // Never destroyed: the process ends by SIGKILL.
        auto* folder = new TVelProcessTempFolder(root);
        WriteFile(folder->Path() + "decrypted.pdf", "secret");
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "1", 1);
      } catch (...) {
        ::_exit(1);
      }
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ok_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~OwnerProcess() { Kill(); }
  bool Ok() const { return ok_; }
  int Pid() const { return pid_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    killedPid_ = pid_;
    pid_ = -1;
  }
  int KilledPid() const { return killedPid_; }

 private:
  pid_t pid_ = -1;
  int killedPid_ = -1;
  bool ok_ = false;
};

TEST(ProcessTempFolder, CreatedWithItsLockAndDeletedWithEverythingInIt) {
  TempFolder temp;
  const std::string root = temp.File("MERIDAN") + "/";
  const std::string own = std::to_string(::getpid());
  // A folder that an ended process with this process's ID left: not ours to keep.
  fs::create_directories(root + own + "/old");
  WriteFile(root + own + "/old/stale.txt", "x");
  {
    TVelProcessTempFolder folder(root);
    EXPECT_EQ(folder.Path(), root + own + "/");
    EXPECT_TRUE(fs::is_directory(folder.Path()));
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    EXPECT_TRUE(fs::is_regular_file(root + own + ".lock"));
    fs::create_directories(folder.Path() + "sub");
    WriteFile(folder.Path() + "sub/work.tmp", "data");
  }
  EXPECT_TRUE(fs::is_empty(root)) << "folder and lock file are gone";

  // The remover of an end without destructor does the same, also after the object is gone.
  std::function<void()> remover;
  {
    TVelProcessTempFolder folder(root);
    WriteFile(folder.Path() + "work.tmp", "data");
    remover = folder.Remover();
    remover();
    EXPECT_TRUE(fs::is_empty(root));
  }
  remover();
  EXPECT_TRUE(fs::is_empty(root));
}

TEST(ProcessTempFolder, NextStartDeletesTheFolderOfAKilledProcessOnly) {
  TempFolder temp;
  const std::string root = temp.File("MERIDAN") + "/";
  OwnerProcess killed(root), running(root);
  ASSERT_TRUE(killed.Ok());
  ASSERT_TRUE(running.Ok());
  const std::string killedFolder = root + std::to_string(killed.Pid());
  const std::string runningFolder = root + std::to_string(running.Pid());
  ASSERT_TRUE(fs::exists(killedFolder + "/decrypted.pdf"));
  killed.Kill();
  ASSERT_TRUE(fs::exists(killedFolder + "/decrypted.pdf")) << "a killed process leaves it";

  {
    TVelProcessTempFolder folder(root);
    EXPECT_FALSE(fs::exists(killedFolder));
    EXPECT_FALSE(fs::exists(killedFolder + ".lock"));
    EXPECT_TRUE(fs::exists(runningFolder + "/decrypted.pdf")) << "its owner still runs";
    EXPECT_TRUE(fs::exists(runningFolder + ".lock"));
  }
  running.Kill();
  EXPECT_EQ(RemoveEndedProcessFolders(root), 1);
  EXPECT_TRUE(fs::is_empty(root));
}

// Folders of processes whose ID the lock file or the process table tells apart.
TEST(ProcessTempFolder, LockFileDecidesWhereTheProcessIdIsInUse) {
  TempFolder temp;
  const std::string root = temp.File("MERIDAN") + "/";
  const std::string unrelated = std::to_string(::getppid());  // runs, but owns no folder here
  const std::string ended = std::to_string(EndedPid());
  struct TCase {
    std::string name;
    bool lockFile;
    bool removed;
  };
  const TCase cases[] = {
      {unrelated, true, true},  // ID reused by an unrelated process: nobody holds the lock
      {ended, false, true},     // folder of an older version, its process gone
  };
  for (const TCase& c : cases) {
    fs::create_directories(root + c.name + "/sub");
    WriteFile(root + c.name + "/sub/file", "x");
    if (c.lockFile) WriteFile(root + c.name + ".lock", "");
  }
  EXPECT_EQ(RemoveEndedProcessFolders(root), 2);
  for (const TCase& c : cases) {
    EXPECT_EQ(fs::exists(root + c.name), !c.removed) << c.name;
    EXPECT_FALSE(fs::exists(root + c.name + ".lock")) << c.name;
  }
  // Without a lock file, a process ID in use keeps the folder: its owner may be starting.
  fs::create_directories(root + unrelated);
  EXPECT_EQ(RemoveEndedProcessFolders(root), 0);
  EXPECT_TRUE(fs::exists(root + unrelated));
  // A lock file alone (the folder already deleted on a second Ctrl+C) goes too.
  fs::remove(root + unrelated);
  WriteFile(root + ended + ".lock", "");
  EXPECT_EQ(RemoveEndedProcessFolders(root), 0);
  EXPECT_FALSE(fs::exists(root + ended + ".lock"));
}

TEST(ProcessTempFolder, NothingButOwnFoldersNamedByAnEndedProcessIsTouched) {
  TempFolder temp;
  const std::string root = temp.File("MERIDAN") + "/";
  const std::string outside = temp.File("outside") + "/";
  fs::create_directories(outside + "inner");
  WriteFile(outside + "keep.txt", "keep");
  WriteFile(outside + "inner/keep.txt", "keep");
  const std::string ended = std::to_string(EndedPid());
  const std::string ended2 = std::to_string(EndedPid());
  fs::create_directories(root);
  for (const std::string name : {"abc", "0123", "12a", "-5", "0"}) {
    fs::create_directories(root + name);
    WriteFile(root + name + "/file", "x");
  }
  // Named by an ended process, but a link to a folder, and a plain file.
  fs::create_directory_symlink(outside, root + ended);
  WriteFile(root + ended2, "not a folder");
  // A stale folder with links inside: the links go, their targets stay.
  const std::string ended3 = std::to_string(EndedPid());
  fs::create_directories(root + ended3);
  fs::create_directory_symlink(outside + "inner", root + ended3 + "/dir-link");
  fs::create_symlink(outside + "keep.txt", root + ended3 + "/file-link");

  EXPECT_EQ(RemoveEndedProcessFolders(root), 1);
  EXPECT_FALSE(fs::exists(root + ended3));
  EXPECT_TRUE(fs::is_symlink(root + ended));
  EXPECT_TRUE(fs::is_regular_file(root + ended2));
  for (const std::string name : {"abc", "0123", "12a", "-5", "0"})
    EXPECT_TRUE(fs::exists(root + name + "/file")) << name;
  EXPECT_EQ(temp.Read("outside/keep.txt"), "keep");
  EXPECT_EQ(temp.Read("outside/inner/keep.txt"), "keep");

  // A root that is itself a link is left alone.
  const std::string linkedRoot = temp.File("linked-root");
  fs::create_directories(outside + ended3);
  fs::create_directory_symlink(outside, linkedRoot);
  EXPECT_EQ(RemoveEndedProcessFolders(linkedRoot + "/"), 0);
  EXPECT_TRUE(fs::exists(outside + ended3));
}

}  // namespace
