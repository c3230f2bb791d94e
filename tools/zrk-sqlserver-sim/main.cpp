// zrk-sqlserver-sim: a SQL Server stand-in for tests and local runs. Speaks TDS 7.2 to 7.4 on
// 127.0.0.1 and answers SELECT statements from a SQLite file opened read-only.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "database/sim_database.h"
#include "sim_server.h"

namespace {

tdssim::SimServer* g_server = nullptr;

extern "C" void OnStopSignal(int) {
  if (g_server) g_server->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"SQL Server (TDS) simulator answering from a SQLite file, read only"};
  tdssim::SimOptions options;
  app.add_option("--db", options.databaseFile, "SQLite database file")->required();
  app.add_option("--port", options.port, "TCP port on 127.0.0.1; 0 picks a free one")->required();
  app.add_option("--user", options.user, "login name")->required();
  app.add_option("--password", options.password, "password")->required();
  app.add_flag("--refuse-logins", options.refuseLogins, "fault: every login fails");
  app.add_option("--drop-after", options.dropAfterStatements,
                 "fault: close a connection when its batch N+1 arrives")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--stall-after", options.stallAfterStatements,
                 "fault: a connection reads but never answers from its batch N+1 on (a hung "
                 "server)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--refuse-logins-after", options.refuseLoginsAfter,
                 "fault: logins after the first N of the process fail")
      ->check(CLI::NonNegativeNumber);
  std::string faultSql;
  app.add_option("--fault-sql", faultSql,
                 "fault: --drop-after and --stall-after count, and strike, only batches whose "
                 "text matches this regular expression");
  app.add_option("--delay-ms", options.delayMs, "fault: wait this long before every answer")
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);

  try {
    if (!faultSql.empty()) options.faultSql.emplace(faultSql);
  } catch (const std::regex_error& e) {
    std::cerr << "zrk-sqlserver-sim: invalid regular expression: " << e.what() << '\n';
    return 2;
  }
  try {
    // Fail at start, not at the first login, when the file is no database.
    { tdssim::SimDatabase check(options.databaseFile); }
    tdssim::SimServer server(options);
    g_server = &server;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    server.Run();
    g_server = nullptr;
  } catch (const std::exception& e) {
    std::cerr << "zrk-sqlserver-sim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
