// The SQLite file behind the simulator, opened read-only per connection, with the file attached a
// second and third time as "dbo" and "Ticketsystem" so that both schema names resolve.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/sim_statements.h"
#include "protocol/tds_tokens.h"

struct sqlite3;

namespace tdssim {

class SimDatabase {
 public:
  // Raises std::runtime_error when the file is missing or not a SQLite database.
  explicit SimDatabase(const std::string& fileName);
  ~SimDatabase();
  SimDatabase(const SimDatabase&) = delete;
  SimDatabase& operator=(const SimDatabase&) = delete;

  sqlite3* Handle() const { return db_; }
  SimStatementCache& Statements() { return *statements_; }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<SimStatementCache> statements_;
};

// What a SELECT ended with; Failed and Cancelled leave the rest of the batch unrun.
enum class SelectOutcome { Completed, Failed, Cancelled };

struct SelectContext {
  TdsTokenWriter& writer;
  // Sends what the writer holds so far in whole packets; false when the client cancelled.
  std::function<bool()> flush;
  // Appends an ERROR token.
  std::function<void(int32_t number, uint8_t severity, const std::string& text)> error;
  std::string databaseName;  // for the read-only message
};

// Runs one SELECT and writes COLMETADATA, ROW tokens and a DONE with the row count (doneMore
// added to its status); on failure an ERROR and a DONE with the error bit.
SelectOutcome RunSelect(SimDatabase& database, const std::string& sql, uint16_t doneMore,
                        SelectContext& context);

}  // namespace tdssim
