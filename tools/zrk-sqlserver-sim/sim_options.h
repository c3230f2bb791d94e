// Settings of one simulator process, taken from the command line.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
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
  // When set, --drop-after and --stall-after count, and strike, only batches whose text
  // matches: a fault inside one phase of a run.
  std::optional<std::regex> faultSql;
  // Logins after the first N (over all connections) fail; < 0: never.
  int refuseLoginsAfter = -1;
  // Logins accepted so far, shared by every connection.
  std::shared_ptr<std::atomic<int>> loginsAccepted = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tdssim
