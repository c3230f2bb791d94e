/*
 * Runs one SELECT at a time against the simulator's read-only SQLite file and turns the result
 * into TDS tokens. SimDatabase opens the file, attaches it under both schema names and owns a
 * statement cache that must be destroyed before the connection closes. RunSelect first asks that
 * cache for a prepared statement; otherwise it prepares the text itself so that syntax, trailing
 * text and writes get SQL Server-style errors through TranslateError. Column types come from the
 * declared type or else from the first row, and WriteValue checks each value against its column
 * before each row is flushed.
 */
#include "database/sim_database.h"

#include <sqlite3.h>

#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "protocol/tds_values.h"

namespace tdssim {

static_assert(std::endian::native == std::endian::little,
              "sqlite3_column_text16 gives native byte order; TDS wants little-endian");

namespace {

// Lets a unique_ptr finalize a statement on every exit path, including the throws in Execute and
// the early returns in RunSelect.
struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Steps sql to completion and discards any rows; the bind result is not checked, so a statement
// without ?1 can be given an empty string.
void Execute(sqlite3* db, const char* sql, const std::string& parameter) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  StatementPtr st(raw);
  sqlite3_bind_text(raw, 1, parameter.c_str(), -1, SQLITE_TRANSIENT);
  int rc = SQLITE_ROW;
  while (rc == SQLITE_ROW)
    rc = sqlite3_step(raw);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// SQL Server's message for what SQLite reported.
std::pair<int32_t, std::string> TranslateError(const std::string& message) {
  const struct {
    const char* prefix;
    int32_t number;
    const char* format;  // %s: the name SQLite gave
  } kinds[] = {
      {"no such table: ", 208, "Invalid object name '%s'."},
      {"no such column: ", 207, "Invalid column name '%s'."},
      {"ambiguous column name: ", 209, "Ambiguous column name '%s'."},
      {"no such function: ", 195, "'%s' is not a recognized built-in function name."},
  };
  // The rest of the message replaces %s: "no such column: qty" becomes 207, "Invalid column name
  // 'qty'." Any other message passes through unchanged as error 102.
  for (const auto& k : kinds) {
    const std::string prefix = k.prefix;
    if (message.rfind(prefix, 0) == 0) {
      std::string text = k.format;
      text.replace(text.find("%s"), 2, message.substr(prefix.size()));
      return {k.number, text};
    }
  }
  return {102, message};
}

// The column type for a column without (known) declared type: its first value decides.
TdsColumnType TypeFromValue(sqlite3_stmt* st, int column, bool haveRow) {
  // With no row, or a NULL first value (the default case), the column is reported as int.
  if (!haveRow) return {TdsColumnKind::Int4};
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER: {
      // Only the first row decides: 3000000000 gives bigint, while 42 gives int even if a later
      // row holds a larger number, which WriteValue then rejects with 8115.
      const sqlite3_int64 v = sqlite3_column_int64(st, column);
      return {v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()
                  ? TdsColumnKind::Int4
                  : TdsColumnKind::Int8};
    }
    case SQLITE_FLOAT:
      return {TdsColumnKind::Float8};
    case SQLITE_TEXT:
      return {TdsColumnKind::NVarCharMax};
    case SQLITE_BLOB:
      return {TdsColumnKind::VarBinaryMax};
    default:
      return {TdsColumnKind::Int4};
  }
}

const char* TypeName(TdsColumnKind kind) {
  switch (kind) {
    case TdsColumnKind::Int1:
      return "tinyint";
    case TdsColumnKind::Int2:
      return "smallint";
    case TdsColumnKind::Int8:
      return "bigint";
    case TdsColumnKind::Bit:
      return "bit";
    default:
      return "int";
  }
}

struct ValueError {
  int32_t number;
  std::string text;
};

// Writes one column value of the current row; an error when it does not fit the column.
std::optional<ValueError> WriteValue(sqlite3_stmt* st, int i, const TdsColumn& column,
                                     TdsTokenWriter& w) {
  const int storage = sqlite3_column_type(st, i);
  if (storage == SQLITE_NULL) {
    w.Null(column);
    return std::nullopt;
  }
  switch (column.kind) {
    case TdsColumnKind::Int1:
    case TdsColumnKind::Int2:
    case TdsColumnKind::Int4:
    case TdsColumnKind::Int8:
    case TdsColumnKind::Bit: {
      const sqlite3_int64 v = sqlite3_column_int64(st, i);
      // The allowed range narrows per kind: tinyint is 0 to 255, smallint -32768 to 32767, and int
      // the int32 range; e.g. 300 in a tinyint column gives 8115 ending in "data type tinyint.".
      // Bit skips the check and sends 1 for any nonzero value.
      int64_t low = std::numeric_limits<int64_t>::min();
      int64_t high = std::numeric_limits<int64_t>::max();
      if (column.kind == TdsColumnKind::Int1) low = 0, high = 255;
      if (column.kind == TdsColumnKind::Int2) low = -32768, high = 32767;
      if (column.kind == TdsColumnKind::Int4)
        low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
      if (column.kind == TdsColumnKind::Bit) {
        w.Integer(column, v != 0 ? 1 : 0);
      } else if (v < low || v > high) {
        return ValueError{
            8115, std::string("Arithmetic overflow error converting expression to data type ") +
                      TypeName(column.kind) + "."};
      } else {
        w.Integer(column, v);
      }
      return std::nullopt;
    }
    case TdsColumnKind::Float8:
      w.Float(sqlite3_column_double(st, i));
      return std::nullopt;
    case TdsColumnKind::DateTime: {
      // The text pointer is fetched before the byte count, as SQLite requires. Only TEXT storage
      // is parsed, so a number or blob in a datetime column fails with 241.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      const int bytes = sqlite3_column_bytes(st, i);
      const auto value = storage == SQLITE_TEXT
                             ? ParseSqlDateTime(std::string_view(text, static_cast<size_t>(bytes)))
                             : std::nullopt;
      if (!value)
        return ValueError{
            241, "Conversion failed when converting date and/or time from character string."};
      w.DateTime(value->days, value->ticks);
      return std::nullopt;
    }
    case TdsColumnKind::NVarChar:
    case TdsColumnKind::NVarCharMax: {
      // Native-order UTF-16, which the static_assert guarantees is little-endian; the fit check is
      // in bytes, not characters.
      const void* text = sqlite3_column_text16(st, i);
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes16(st, i));
      if (!TdsFitsColumn(column, bytes))
        return ValueError{8152, "String or binary data would be truncated."};
      w.Bytes(column, std::string_view(static_cast<const char*>(text), bytes));
      return std::nullopt;
    }
    case TdsColumnKind::VarBinary:
    case TdsColumnKind::VarBinaryMax: {
      const void* data = sqlite3_column_blob(st, i);
      const auto bytes = static_cast<size_t>(sqlite3_column_bytes(st, i));
      if (!TdsFitsColumn(column, bytes))
        return ValueError{8152, "String or binary data would be truncated."};
      w.Bytes(column, std::string_view(static_cast<const char*>(data), bytes));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

SimDatabase::SimDatabase(const std::string& fileName) {
  const int rc =
      sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite may still have allocated a handle, which holds the more specific message and must be
  // closed; sqlite3_errstr covers the case where there is no handle.
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + fileName + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    sqlite3_extended_result_codes(db_, 1);
    // Attached databases share the main connection's read-only open flags.
    Execute(db_, "ATTACH DATABASE ?1 AS dbo", fileName);
    Execute(db_, "ATTACH DATABASE ?1 AS Ticketsystem", fileName);
    // SQLite reads the file lazily, so this query makes a file that is not a database fail here
    // instead of on the first client query.
    Execute(db_, "SELECT count(*) FROM sqlite_master", "");
    statements_ = std::make_unique<SimStatementCache>(db_);
  } catch (const std::exception& e) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + fileName + ": " + e.what());
  }
}

SimDatabase::~SimDatabase() {
  // Cached statements are finalized first, because sqlite3_close refuses a connection that still
  // has unfinalized statements.
  statements_.reset();
  sqlite3_close(db_);
}

SelectOutcome RunSelect(SimDatabase& database, const std::string& sql, uint16_t doneMore,
                        SelectContext& context) {
  TdsTokenWriter& w = context.writer;
  // Sends the error at severity 16 and an error DONE, with the count bit only when rows were
  // already sent.
  auto fail = [&](int32_t number, const std::string& text, uint64_t rows) {
    context.error(number, 16, text);
    w.Done(tdsDoneError | (rows > 0 ? tdsDoneCount : 0), kTdsCurCmdSelect, rows);
    return SelectOutcome::Failed;
  };
  sqlite3* db = database.Handle();
  StatementPtr own;
  sqlite3_stmt* raw = database.Statements().Find(sql);
  // A cached statement is reset on the way out, which also ends its read transaction.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(raw, sqlite3_reset);
  if (!raw) {
    // Prepared on its own, so that what is wrong with it is reported as it stands.
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) !=
        SQLITE_OK) {
      const auto [number, text] = TranslateError(sqlite3_errmsg(db));
      return fail(number, text, 0);
    }
    own.reset(raw);
    // Text made only of blanks or comments prepares to a null statement.
    if (!raw) return fail(102, "Incorrect syntax near the end of the statement.", 0);
    // For "SELECT 1; SELECT 2" the tail is " SELECT 2", so the error reads Incorrect syntax near
    // 'SELECT 2'.
    for (const char* p = tail; p && *p; ++p) {
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
        return fail(102, std::string("Incorrect syntax near '") + p + "'.", 0);
    }
    if (!sqlite3_stmt_readonly(raw))
      return fail(3906,
                  "Failed to update database \"" + context.databaseName +
                      "\" because the database is read-only.",
                  0);
  }

  // The first step runs before COLMETADATA so TypeFromValue can see the first row; a step error
  // here sends no metadata.
  int rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    const auto [number, text] = TranslateError(sqlite3_errmsg(db));
    return fail(number, text, 0);
  }
  const int count = sqlite3_column_count(raw);
  std::vector<TdsColumn> columns(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Only result columns taken straight from a table column have a declared type; expressions
    // fall back to the first value.
    const char* declared = sqlite3_column_decltype(raw, i);
    const auto mapped = declared ? MapDeclaredType(declared) : std::nullopt;
    const TdsColumnType type = mapped ? *mapped : TypeFromValue(raw, i, rc == SQLITE_ROW);
    const char* name = sqlite3_column_name(raw, i);
    columns[static_cast<size_t>(i)] = TdsColumn{name ? name : "", type.kind, type.maxBytes};
  }
  w.ColMetadata(columns);
  uint64_t rows = 0;
  while (rc == SQLITE_ROW) {
    // If a value fails partway through a row, the buffer is cut back to here so no partial ROW is
    // sent; rows already flushed stay counted in the error DONE.
    const size_t rowStart = w.Buffer().size();
    w.RowStart();
    for (int i = 0; i < count; ++i) {
      if (const auto error = WriteValue(raw, i, columns[static_cast<size_t>(i)], w)) {
        w.Buffer().resize(rowStart);
        return fail(error->number, error->text, rows);
      }
    }
    ++rows;
    // A cancel returns without any DONE.
    if (!context.flush()) return SelectOutcome::Cancelled;
    rc = sqlite3_step(raw);
  }
  if (rc != SQLITE_DONE) {
    const auto [number, text] = TranslateError(sqlite3_errmsg(db));
    return fail(number, text, rows);
  }
  w.Done(static_cast<uint16_t>(tdsDoneCount | doneMore), kTdsCurCmdSelect, rows);
  return SelectOutcome::Completed;
}

}  // namespace tdssim
