// The session with the source system's SQL Server database (read only), on FreeTDS db-lib.
// A connection and its queries belong to one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_datetime.h"

struct tds_dblib_dbprocess;

// A failed connect, query or value conversion; the message is the database library's or the
// server's own text.
class EVelDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVelSourceConnection {
 public:
  std::string Server;
  int Port = 1433;
  std::string Database;
  std::string Username;
  std::string Password;
  // Seconds; 0 waits for ever. The login time-out is a process-wide setting of the library,
  // applied at Connect; the command time-out belongs to this connection (set at Connect). A
  // statement that gets no answer in time fails with "The database server <host:port> did not
  // answer within N seconds", and the connection is closed: see Dead.
  int LoginTimeout = 15;
  int CommandTimeout = 0;
  // The wizard's test connection may connect when a query first needs it; the migration
  // connects each phase explicitly.
  bool ConnectOnFirstUse = false;

  TVelSourceConnection();
  ~TVelSourceConnection();
  TVelSourceConnection(const TVelSourceConnection&) = delete;
  TVelSourceConnection& operator=(const TVelSourceConnection&) = delete;

  void Connect();
  void Close();
  bool Connected() const { return process_ != nullptr; }
  // True when a statement timed out or found the connection gone: the connection has closed
  // itself (Connected is false) and must be opened again with Connect. Connect and Close end
  // the state.
  bool Dead() const { return dead_; }
  // Dead because a statement ran out of time (the server may still be working on it).
  bool TimedOut() const { return timedOut_; }
  // "host:port" as the messages name the server.
  std::string Address() const;

  // The open connection for a query; connects first where that is allowed.
  tds_dblib_dbprocess* Process();
  // Called by a query whose statement failed: a connection that the library gave up (time-out,
  // lost line) is closed and marked dead; a live one is left as it is.
  void CheckAfterFailure();

 private:
  tds_dblib_dbprocess* process_ = nullptr;
  bool dead_ = false;
  bool timedOut_ = false;
};

class TVelSourceQuery;

// One column of the current row. NULL reads as empty text, 0, false, 0.0 and no bytes; so does
// every column while there is no current row.
class TVelSourceField {
 public:
  TVelSourceField(const TVelSourceQuery& query, int column) : query_(&query), column_(column) {}

  const std::string& FieldName() const;
  // The library's type code of the column (SYBINT4, SYBCHAR, ...).
  int DataType() const;
  bool IsNull() const;
  // Text in Windows-1252; binary columns give their bytes.
  std::string AsString() const;
  int32_t AsInteger() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // The raw bytes as the server sent them (binary columns).
  std::string AsBytes() const;
  std::string_view BytesView() const;
  // Writes the bytes to a file, created or emptied.
  void SaveToFile(const std::string& fileName) const;

 private:
  const TVelSourceQuery* query_;
  int column_;
};

class TVelSourceQuery {
 public:
  explicit TVelSourceQuery(TVelSourceConnection& connection);
  ~TVelSourceQuery();
  TVelSourceQuery(const TVelSourceQuery&) = delete;
  TVelSourceQuery& operator=(const TVelSourceQuery&) = delete;

  // Replaces the statement (closing the previous result) and finds its ":name" parameters.
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }
  // Integer parameters are the only kind: the class writes the number into the statement itself.
  void SetParam(std::string_view name, int32_t value);

  // Runs the statement and fetches every row of its first result.
  void Open();
  void Close();
  bool Active() const { return active_; }

  int RecordCount() const { return static_cast<int>(rowBytes_.size()); }
  int FieldCount() const { return static_cast<int>(columns_.size()); }
  void First() { row_ = 0; }
  void Next() {
    if (row_ < RecordCount()) ++row_;
  }
  bool Eof() const { return row_ >= RecordCount(); }
  int RecNo() const { return row_; }

  TVelSourceField Fields(int index) const;
  // The first column of that name (compared without regard to case).
  TVelSourceField FieldByName(std::string_view name) const;
  bool FindField(std::string_view name, int& index) const;

  // The statement as sent: parameters written in.
  std::string ExpandedSQL() const;

 private:
  friend class TVelSourceField;
  struct Column {
    std::string Name;
    int Type = 0;
  };
  struct Cell {
    size_t Offset = 0;
    size_t Length = 0;
    bool Null = true;
  };
  struct Parameter {
    std::string Name;
    size_t Start = 0;  // position of ":" in sql_
    size_t Length = 0;
  };

  const Cell* CurrentCell(int column) const;
  std::string_view CellBytes(int column) const;

  TVelSourceConnection& connection_;
  std::string sql_;
  std::vector<Parameter> parameters_;
  std::map<std::string, int32_t, std::less<>> values_;
  bool active_ = false;
  std::vector<Column> columns_;
  std::vector<std::string> rowBytes_;
  std::vector<Cell> cells_;  // rows * columns
  int row_ = 0;
};
