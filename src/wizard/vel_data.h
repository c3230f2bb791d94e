// The data module: the per-process folders, the language object and the optional skin. Created
// before the main window and destroyed after it.
#pragma once

#include <memory>
#include <string>

#include "engine/vel_programfolders.h"

class QTimer;
class TVelProcessTempFolder;

class TVelImageComboBox;

class TVelData {
 public:
  // appPath empty: the folder of the program file, which also becomes the current folder; a
  // folder given by the caller (tests, tools) is taken as it is, with a trailing "/". Either way
  // the program's files are looked for by ProgramFolders.
  explicit TVelData(std::string appPath = {});
  // Deletes TempPath with everything in it and frees the language object. The folders that
  // killed instances left in the temporary folder are deleted at construction.
  ~TVelData();
  TVelData(const TVelData&) = delete;
  TVelData& operator=(const TVelData&) = delete;

  // The per-process work folder: the temporary folder, "MERIDAN/", the process ID, "/".
  const std::string& TempPath() const { return tempPath_; }
  // The program's folder, ending with "/".
  const std::string& AppPath() const { return folders_.Program; }
  // The folder with Languages/ and Skins/: AppPath, or the shared data folder when installed.
  const std::string& DataPath() const { return folders_.Data; }
  std::string LanguagesPath() const { return folders_.Data + "Languages/"; }
  // Where the migration writes its log.
  const std::string& LogFile() const { return folders_.LogFile; }

  // Replaces the chooser's items and images by the language files found, each with its
  // language name, file name and flag, and selects the loaded language (none when none is).
  void FillLanguageChooser(TVelImageComboBox& chooser) const;

  // The single data module of the process, or none.
  static TVelData* Instance();

 private:
  std::unique_ptr<TVelProcessTempFolder> tempFolder_;
  std::string tempPath_;
  TVelProgramFolders folders_;
  // Drives the client manager's housekeeping every 250 ms.
  std::unique_ptr<QTimer> clientManagerTimer_;
};
