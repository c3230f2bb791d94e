// Where the programs find their files and put the log. One rule for the wizard and
// tickora-migrate: in a build folder or a copied program folder everything lies beside the
// program; a program installed as <prefix>/bin/<name> finds its data in
// <prefix>/share/tickora-converter/ and, since it cannot write beside itself, logs into the
// user's data folder.
#pragma once

#include <string>

struct TVelProgramFolders {
  // The folder of the program file; ends with "/". The operator's AES key file is looked for here.
  std::string Program;
  // Holds Languages/ and Skins/; ends with "/".
  std::string Data;
  // Data is the shared data folder of an installed program.
  bool Installed = false;
  // Where the migration's log goes unless the operator names a file: "LogFile.txt" in Program,
  // or in the user's data folder (see UserDataFolder) for an installed program.
  std::string LogFile;
};

// The folders for a program that lives in programFolder (a trailing "/" is optional).
TVelProgramFolders ProgramFolders(const std::string& programFolder);
// The folder of the running executable, ending with "/"; "./" when it cannot be told.
std::string RunningProgramFolder();
