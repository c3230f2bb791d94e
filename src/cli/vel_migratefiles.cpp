/*
 * Finds out, before any work starts, whether the log can be written and where it should go.
 * WriteProblem probes a path without changing what is there. PlanLogFile tries the requested path
 * first, then LogFile.txt in the user's data folder, and records why each path it tried was
 * refused.
 */
#include "cli/vel_migratefiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/vel_migratetext.h"
#include "engine/vel_convertlog.h"

std::string WriteProblem(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return "";
  }
  if (errno != ENOENT) return std::strerror(errno);
  // O_EXCL makes the probe fail rather than touch a file that appeared since the first open, and
  // the file it created is unlinked again.
  fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(fileName.c_str());
  return "";
}

TVelLogPlace PlanLogFile(const std::string& asked) {
  TVelLogPlace place;
  place.Problem = WriteProblem(asked);
  if (place.Problem.empty()) {
    place.FileName = asked;
    return place;
  }
  const std::string folder = UserDataFolder();
  if (folder.empty()) {
    place.FallbackProblem = MigrateText("TVelMigrate.NoHomeFolder", "HOME ist nicht gesetzt");
    return place;
  }
  place.Fallback = folder + "LogFile.txt";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  place.FallbackProblem = error ? error.message() : WriteProblem(place.Fallback);
  if (place.FallbackProblem.empty()) place.FileName = place.Fallback;
  return place;
}
