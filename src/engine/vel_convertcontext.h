// What the migration takes from the front end that runs it: the per-process temporary folder and
// the program folder, and where the log goes.
#pragma once

#include <functional>
#include <string>

struct TVelConvertContext {
  // Work files of the clients and the phases; ends with "/".
  std::string TempPath;
  // The program's folder; ends with "/".
  std::string AppPath;
  // Empty: "LogFile.txt" in AppPath.
  std::string LogFile;

  std::string LogFileName() const { return LogFile.empty() ? AppPath + "LogFile.txt" : LogFile; }
};

// The per-process temporary folder (the temporary folder, "MERIDAN/", the process ID, "/").
// Work files in it hold decrypted attachments, so a process that was killed must not leave it
// behind for good: beside the folder lies "<pid>.lock", locked for the life of the owner, and
// every new process first deletes the folders whose owner no longer runs.
class TVelProcessTempFolder {
 public:
  // Removes the folders of ended processes below root, then creates this process's folder and
  // takes its lock. Raises when either cannot be had.
  explicit TVelProcessTempFolder(std::string root = DefaultRoot());
  // Deletes the folder with everything in it, then the lock file.
  ~TVelProcessTempFolder();
  TVelProcessTempFolder(const TVelProcessTempFolder&) = delete;
  TVelProcessTempFolder& operator=(const TVelProcessTempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Deletes the folder and the lock file, for an end that skips the destructor (the second
  // Ctrl+C); it keeps copies of the names, so it may outlive the object.
  std::function<void()> Remover() const;

  // The temporary folder and "MERIDAN/".
  static std::string DefaultRoot();
  // The folder of the process pid below root.
  static std::string FolderOf(const std::string& root, int pid);

 private:
  std::string path_;
  std::string lockFile_;
  int lockFd_ = -1;
};

// Deletes below root the folder (and lock file) of every process that no longer runs; returns
// how many folders it deleted. Only entries named by a process ID are looked at, only real
// folders and files of this user (never what a symbolic link points to), never this process's
// own. The owner counts as running while it holds its lock file; without a lock file (a
// folder of an older version, or an owner that is just starting) while its process ID is in use.
int RemoveEndedProcessFolders(const std::string& root);
