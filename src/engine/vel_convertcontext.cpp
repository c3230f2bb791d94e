#include "engine/vel_convertcontext.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "text/vel_utils.h"

namespace {

constexpr std::string_view kLockSuffix = ".lock";

// A process ID as a folder name writes it: decimal digits without a leading zero.
bool ParsePid(std::string_view name, int& pid) {
  if (name.empty() || name.size() > 9 || name.front() == '0') return false;
  pid = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  return true;
}

// The entry itself (lstat: a symbolic link is a link, not what it points to), owned by us.
bool IsOwn(const std::string& path, mode_t type) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type &&
         st.st_uid == ::geteuid();
}

// The open file is still the one that the name stands for (a lock file deleted and made anew
// by someone else meanwhile is another file).
bool StillNamed(int fd, const std::string& path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool ProcessRuns(int pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Deletes the folder of an ended process; true when it was there and is gone now.
bool DeleteEndedFolder(const std::string& folder) {
  if (!IsOwn(folder, S_IFDIR)) return false;
  DeleteFolder(folder + "/", true);
  struct stat st {};
  return ::lstat(folder.c_str(), &st) != 0;
}

// The folder and lock file of pid below root, if the process no longer runs.
bool RemoveIfEnded(const std::string& root, int pid) {
  const std::string folder = root + std::to_string(pid);
  const std::string lockFile = folder + std::string(kLockSuffix);
  const int fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No lock file: a folder of an older version, or an owner between its folder and its lock.
    // The process ID decides; one that is in use, by whatever process, keeps the folder.
    if (errno != ENOENT || ProcessRuns(pid)) return false;
    return DeleteEndedFolder(folder);
  }
  struct stat st {};
  bool removed = false;
  // While the lock is held here, the owner (if it started again meanwhile) waits for it.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, lockFile)) {
    removed = DeleteEndedFolder(folder);
    ::unlink(lockFile.c_str());
  }
  ::close(fd);
  return removed;
}

}  // namespace

int RemoveEndedProcessFolders(const std::string& root) {
  const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
  if (base.empty() || !IsOwn(base.substr(0, base.size() - 1), S_IFDIR)) return 0;
  std::set<int> pids;
  if (DIR* dir = ::opendir(base.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name.size() > kLockSuffix.size() && name.ends_with(kLockSuffix))
        name.remove_suffix(kLockSuffix.size());
      int pid = 0;
      if (ParsePid(name, pid) && pid != ::getpid()) pids.insert(pid);
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const int pid : pids)
    if (RemoveIfEnded(base, pid)) ++removed;
  return removed;
}

std::string TVelProcessTempFolder::DefaultRoot() {
  return GetTempFolder() + "MERIDAN/";
}

std::string TVelProcessTempFolder::FolderOf(const std::string& root, int pid) {
  return root + std::to_string(pid) + "/";
}

TVelProcessTempFolder::TVelProcessTempFolder(std::string root) {
  if (!root.empty() && root.back() != '/') root += '/';
  const int pid = ::getpid();
  path_ = FolderOf(root, pid);
  lockFile_ = root + std::to_string(pid) + std::string(kLockSuffix);
  if (!ForceFolder(root)) throw std::runtime_error("Cannot create folder \"" + root + "\"");
  RemoveEndedProcessFolders(root);

  // The lock first, then the folder: a folder without its lock is never taken for ended while
  // its process ID is in use.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
      throw std::runtime_error("Cannot create file \"" + lockFile_ + "\". " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillNamed(fd, lockFile_)) {
        lockFd_ = fd;
        break;
      }
    } else if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      throw std::runtime_error("The folder \"" + path_ + "\" is in use by another process");
    }
    // Someone removing an ended process's files holds the lock for a moment, or has just
    // deleted the file that was opened here.
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // What an ended process with the same ID left there is not ours.
  const std::string folder = path_.substr(0, path_.size() - 1);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      DeleteFolder(path_, true);
    else
      ::unlink(folder.c_str());
  }
  if (!ForceFolder(path_)) {
    ::unlink(lockFile_.c_str());
    ::close(lockFd_);
    throw std::runtime_error("Cannot create folder \"" + path_ + "\"");
  }
}

std::function<void()> TVelProcessTempFolder::Remover() const {
  return [path = path_, lockFile = lockFile_] {
    DeleteFolder(path, true);
    ::unlink(lockFile.c_str());
  };
}

TVelProcessTempFolder::~TVelProcessTempFolder() {
  DeleteFolder(path_, true);
  if (StillNamed(lockFd_, lockFile_)) ::unlink(lockFile_.c_str());
  ::close(lockFd_);
}
