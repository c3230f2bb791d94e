// The ZRK Tickora sample database: the source schema with content that exercises every path of
// the migration.
#pragma once

#include <cstdint>
#include <string>

struct TSampleDbOptions {
  std::string OutFile;
  int Tickets = 40;
  uint64_t Seed = 1;
  std::string Version = "1.10.3";
};

struct TSampleDbSummary {
  int Users = 0, Labels = 0, Tickets = 0, Messages = 0, Notes = 0, Calls = 0, Files = 0;
  uint64_t FileBytes = 0;
};

// Writes the database (an existing file is replaced); throws std::runtime_error on failure.
TSampleDbSummary WriteSampleDatabase(const TSampleDbOptions& options);
