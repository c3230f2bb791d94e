// tickora-migrate: the migration of the wizard without a window. See --help.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/vel_migrateoptions.h"
#include "cli/vel_migratepassword.h"
#include "cli/vel_migraterun.h"
#include "cli/vel_migratestop.h"
#include "engine/vel_convertcontext.h"
#include "engine/vel_programfolders.h"
#include "text/vel_utils.h"

int main(int argc, char** argv) {
  const TVelMigrateArgs args = ParseMigrateArgs(argc, argv);
  if (args.ExitCode) {
    std::fputs(args.Message.c_str(), *args.ExitCode == meAllMigrated ? stdout : stderr);
    return *args.ExitCode;
  }
  // Before any other thread, so that every thread leaves the signals to it.
  TVelOperatorStop stop;
  stop.Install();

  TVelMigrateOptions o = args.Options;
  const TVelProgramFolders folders = ProgramFolders(RunningProgramFolder());
  if (o.LogFile.empty()) o.LogFile = folders.LogFile;
  // The summary names the files as the operator can open them from anywhere.
  for (std::string* file : {&o.LogFile, &o.ReportFile})
    if (!file->empty()) *file = std::filesystem::absolute(*file).lexically_normal().string();
  std::string sourcePassword, targetPassword;
  try {
    sourcePassword = ReadPassword("TICKORA_SOURCE_PASSWORD",
                                  "the source database user \"" + o.SourceUser + "\"");
    targetPassword =
        ReadPassword("TICKORA_TARGET_PASSWORD", "the MERIDAN user \"" + o.TargetUser + "\"");
  } catch (const EVelNoPassword& e) {
    std::fprintf(stderr, "tickora-migrate: %s\n", e.what());
    return meUsageOrTest;
  }

  std::unique_ptr<TVelProcessTempFolder> temp;
  try {
    temp = std::make_unique<TVelProcessTempFolder>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tickora-migrate: %s\n", e.what());
    return meRunError;
  }
  const std::string tempPath = temp->Path();
  stop.SetCleanup([tempPath] { DeleteFolder(tempPath, true); });
  return RunMigrate(o, sourcePassword, targetPassword, {folders.Program, tempPath}, stop);
}
