// One run of tickora-migrate after the command line has been read: the two connection tests,
// the migration with its progress, the summary, the report and the exit status.
#pragma once

#include <string>

#include "cli/vel_migrateoptions.h"

class TVelOperatorStop;

struct TVelMigratePaths {
  // The program's folder and the per-process temporary folder, both ending with "/".
  std::string AppPath;
  std::string TempPath;
};

// Passwords are UTF-8 as typed; progress goes to stdout (a live line when it is a terminal),
// errors to stderr. Returns the exit status.
int RunMigrate(const TVelMigrateOptions& options, const std::string& sourcePassword,
               const std::string& targetPassword, const TVelMigratePaths& paths,
               TVelOperatorStop& stop);
