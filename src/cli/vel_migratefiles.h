// Where tickora-migrate's own files go, checked before any work: the log must have a place, and
// a file that cannot be written is found out before the migration, not after it.
#pragma once

#include <string>

// Empty when fileName can be written (created, or an existing file opened for writing; nothing
// of it is changed and a file made for the test is removed again), else the system's reason
// ("Permission denied", "No such file or directory").
std::string WriteProblem(const std::string& fileName);

// The place of the log.
struct TVelLogPlace {
  // Where the log goes; empty when nowhere.
  std::string FileName;
  // Why the asked file cannot be written; empty when it can.
  std::string Problem;
  // The file tried instead, and why that cannot be written either (both empty when not tried or
  // when it can).
  std::string Fallback;
  std::string FallbackProblem;
};

// asked when it can be written, else "LogFile.txt" in the user's data folder (created as
// needed), the place the engine falls back to as well.
TVelLogPlace PlanLogFile(const std::string& asked);
