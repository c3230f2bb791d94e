#include "engine/vel_programfolders.h"

#include <filesystem>

#include "engine/vel_convertlog.h"

namespace {

constexpr const char* kLogFileName = "LogFile.txt";

std::string WithDelimiter(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

}  // namespace

TVelProgramFolders ProgramFolders(const std::string& programFolder) {
  TVelProgramFolders folders;
  folders.Program = WithDelimiter(programFolder);
  folders.Data = folders.Program;
  folders.LogFile = folders.Program + kLogFileName;

  // "<prefix>/bin/" with "<prefix>/share/tickora-converter/" beside it is an installation.
  const std::filesystem::path program =
      std::filesystem::path(folders.Program).lexically_normal().parent_path();
  if (program.filename() != "bin") return folders;
  const std::filesystem::path shared = program.parent_path() / "share" / "tickora-converter";
  std::error_code error;
  if (!std::filesystem::is_directory(shared, error)) return folders;

  folders.Installed = true;
  folders.Data = WithDelimiter(shared.string());
  // Without a home there is no better place than beside the program; the log's own fallback
  // reports when that cannot be written either.
  if (const std::string userData = UserDataFolder(); !userData.empty())
    folders.LogFile = userData + kLogFileName;
  return folders;
}

std::string RunningProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path()) return "./";
  return WithDelimiter(exe.parent_path().string());
}
