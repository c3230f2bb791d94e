/*
 * Command-line front end. It parses the options into TSampleDbOptions and calls
 * WriteSampleDatabase, then prints the counts from the returned summary and exits with 0. Any
 * std::exception is reported on stderr and gives exit code 1. CLI11_PARSE returns from main by
 * itself on bad arguments or --help.
 */
#include <CLI/CLI.hpp>

#include <iostream>

#include "sample_db.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes a ZRK Tickora sample database (SQLite) for zrk-sqlserver-sim."};
  TSampleDbOptions options;
  app.add_option("--out", options.OutFile, "Database file to write (replaced when it exists)")
      ->required();
  // Zero tickets is allowed; the database then holds only the fixed rows that every database
  // shares.
  app.add_option("--tickets", options.Tickets, "Number of tickets")
      ->check(CLI::Range(0, 10000000))
      ->capture_default_str();
  app.add_option("--seed", options.Seed, "Seed; the same seed writes the same content")
      ->capture_default_str();
  app.add_option("--version", options.Version, "Text of dbo.tversion.cVersion")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  try {
    const TSampleDbSummary s = WriteSampleDatabase(options);
    std::cout << "wrote " << options.OutFile << ": " << s.Users << " users, " << s.Labels
              << " labels, " << s.Tickets << " tickets, " << s.Messages << " messages, " << s.Notes
              << " notes, " << s.Calls << " calls, " << s.Files << " files (" << s.FileBytes
              << " bytes encrypted)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "zrk-sample-db: " << e.what() << "\n";
    return 1;
  }
}
