// Settings of one simulator process, taken from the command line.
#pragma once

#include <cstdint>
#include <string>

namespace tdssim {

struct SimOptions {
  std::string databaseFile;
  uint16_t port = 0;
  std::string user;
  std::string password;
  // Faults to inject.
  bool refuseLogins = false;
  int dropAfterStatements = -1;   // < 0: never
  int stallAfterStatements = -1;  // < 0: never
  int delayMs = 0;
};

}  // namespace tdssim
