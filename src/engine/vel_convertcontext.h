// What the migration takes from the front end that runs it: the per-process temporary folder and
// the program folder, and where the log goes.
#pragma once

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

// The per-process temporary folder (the temporary folder, "MERIDAN/", the process ID, "/"):
// created by the constructor and deleted with everything in it by the destructor.
class TVelProcessTempFolder {
 public:
  TVelProcessTempFolder();
  ~TVelProcessTempFolder();
  TVelProcessTempFolder(const TVelProcessTempFolder&) = delete;
  TVelProcessTempFolder& operator=(const TVelProcessTempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
