/*
 * Wraps the DB-Library client in two layers. A connection logs in, sets the command time-out and
 * the text size, and selects the database. A query substitutes integer :name parameters into its
 * SQL text, runs it, and copies the first result set's rows into memory, where fields read them
 * later. Errors and server messages reach process-wide handlers that append them to thread-local
 * diagnostics. Fail turns these into EVelDatabaseError; a failing Open closes the query and lets
 * the connection decide whether it died. Fields decode raw bytes by column type: integers, bits
 * and date-times directly, other types through dbconvert.
 */
#include "engine/vel_sourcedb.h"

#include <sybdb.h>
#include <sybfront.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>

#include "text/vel_utils.h"

namespace {

// The library reports through two process-wide callbacks on the thread that made the call; each
// thread collects what it was told and the failing operation raises it.
struct Diagnostics {
  std::string ServerText;
  std::string LibraryText;
  bool TimedOut = false;
};
// One per thread, so calls on different threads never mix their texts; operations reset it before
// they start.
thread_local Diagnostics tDiagnostics;

void Append(std::string& target, std::string_view text) {
  // Empty texts and texts already present are skipped, so a message reported twice appears once.
  if (text.empty() || target.find(text) != std::string::npos) return;
  if (!target.empty())
    target += std::string_view(".!?)").find(target.back()) == std::string_view::npos ? ". " : " ";
  target += text;
}

int ErrorHandler(DBPROCESS* process, int, int dberr, int oserr, char* dberrstr, char* oserrstr) {
  // The server's own text arrives through the message handler; a character the client's code
  // page lacks becomes "?", which is the documented conversion.
  if (dberr == SYBESMSG || dberr == SYBEICONVI || dberr == SYBEICONVIU) return INT_CANCEL;
  // A statement's time-out on one of our connections (a login's has no owner yet). Going on
  // waiting (INT_CONTINUE; INT_TIMEOUT would cancel the statement) is what "no limit" means,
  // whatever time-out the library applies to all connections. Cancelling makes the library give
  // the connection up (DBDEAD) instead of sending a cancel that a hung server never
  // acknowledges.
  const auto* owner = process && dberr == SYBETIME
                          ? reinterpret_cast<const TVelSourceConnection*>(dbgetuserdata(process))
                          : nullptr;
  if (owner) {
    if (owner->CommandTimeout <= 0) return INT_CONTINUE;
    // Marks the time-out so Fail and CheckAfterFailure can tell it from other failures. The
    // time-out text replaces any earlier library text rather than being appended.
    tDiagnostics.TimedOut = true;
    tDiagnostics.LibraryText = "The database server " + owner->Address() +
                               " did not answer within " + std::to_string(owner->CommandTimeout) +
                               (owner->CommandTimeout == 1 ? " second" : " seconds");
    return INT_CANCEL;
  }
  std::string text = dberrstr ? dberrstr : "";
  // After a time-out the system's word is only the state of the waiting socket.
  if (dberr != SYBETIME && oserr != DBNOERR && oserr != 0 && oserrstr && *oserrstr) {
    text += " (";
    text += oserrstr;
    text += ")";
  }
  Append(tDiagnostics.LibraryText, text);
  return INT_CANCEL;
}

int MessageHandler(DBPROCESS*, DBINT, int, int severity, char* msgtext, char*, char*, int) {
  // Severities up to 10 are information ("Changed database context", ...).
  if (severity > 10 && msgtext) Append(tDiagnostics.ServerText, msgtext);
  return 0;
}

void InitLibrary() {
  static std::once_flag once;
  // The library is initialised and the handlers registered once per process. If dbinit throws, the
  // flag stays unset and the next connection tries again.
  std::call_once(once, [] {
    if (dbinit() == FAIL) throw EVelDatabaseError("The database library cannot be initialised");
    dberrhandle(ErrorHandler);
    dbmsghandle(MessageHandler);
  });
}

void ClearDiagnostics() {
  tDiagnostics = Diagnostics{};
}

[[noreturn]] void Fail(std::string_view fallback) {
  // Server text comes first and library text after it; the fallback is used only when both are
  // empty.
  std::string text = tDiagnostics.ServerText;
  Append(text, tDiagnostics.LibraryText);
  // Whether the statement ran out of time outlives its texts: the connection's state after the
  // failure depends on it, and a statement that timed out is not sent again.
  const bool timedOut = tDiagnostics.TimedOut;
  ClearDiagnostics();
  tDiagnostics.TimedOut = timedOut;
  throw EVelDatabaseError(text.empty() ? std::string(fallback) : text);
}

struct LoginFree {
  void operator()(LOGINREC* login) const { dbloginfree(login); }
};

bool IsIdentifierStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentifierChar(char c) {
  return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Days since 30 December 1899; the fraction of a day before that date counts backwards from
// midnight, as date-time values of the system do.
TDateTime FromDaysAndFraction(int64_t days, double fraction) {
  // For example, days −1 with fraction 0.25 gives −1.25, which is 06:00 on the day before day
  // zero.
  return TDateTime(days >= 0 ? static_cast<double>(days) + fraction
                             : static_cast<double>(days) - fraction);
}

constexpr int kPacketSize = 32767;

// 1 January 1900, the library's day 0, is day 2 of the system's count.
constexpr int64_t kDays1900 = 2;

template <typename T>
T ReadFixed(std::string_view bytes, std::string_view name) {
  T value{};
  // A length other than the type's size refuses the field instead of reading too few or too many
  // bytes.
  if (bytes.size() != sizeof(T))
    throw EVelDatabaseError("Invalid data length in field '" + std::string(name) + "'");
  std::memcpy(&value, bytes.data(), sizeof(T));
  return value;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

// ---- connection ----------------------------------------------------------------------------

TVelSourceConnection::TVelSourceConnection() {
  InitLibrary();
}

TVelSourceConnection::~TVelSourceConnection() {
  Close();
}

// A port of 0 or below falls back to 1433, e.g. Server "db" gives "db:1433".
std::string TVelSourceConnection::Address() const {
  return Server + ":" + std::to_string(Port > 0 ? Port : 1433);
}

void TVelSourceConnection::Connect() {
  // Any old process is dropped and the dead and time-out flags are cleared before a new login.
  Close();
  ClearDiagnostics();
  if (Server.empty()) throw EVelDatabaseError("No database server given");
  std::unique_ptr<LOGINREC, LoginFree> login(dblogin());
  // Fail reports whatever the handlers collected, and this text only when they collected nothing.
  if (!login) Fail("Cannot create a login record");
  DBSETLUSER(login.get(), Username.c_str());
  DBSETLPWD(login.get(), Password.c_str());
  DBSETLAPP(login.get(), "TickoraConverter");
  DBSETLCHARSET(login.get(), "CP1252");
  DBSETLVERSION(login.get(), DBVERSION_74);
  // The largest packets SQL Server allows: file contents of several MiB arrive in an eighth of
  // the reads that the default 4 KiB packets take.
  DBSETLPACKET(login.get(), kPacketSize);
  // Negative login time-outs are clamped to 0.
  dbsetlogintime(std::max(0, LoginTimeout));
  const std::string address = Address();
  DBPROCESS* process = dbopen(login.get(), address.c_str());
  if (!process) Fail("Cannot connect to the database server " + address);
  process_ = process;
  // Lets ErrorHandler reach this object's CommandTimeout and Address from the process it is
  // handed.
  dbsetuserdata(process_, reinterpret_cast<BYTE*>(this));
  try {
    // With a time-out of 0 or below nothing is set, and ErrorHandler keeps waiting on every
    // statement time-out.
    if (CommandTimeout > 0 &&
        dbsetopt(process_, DBSETTIME, std::to_string(CommandTimeout).c_str(), 0) == FAIL)
      Fail("Cannot set the command time-out");
    // Files of several MiB come back whole, not cut at the default text size.
    if (dbsetopt(process_, DBTEXTSIZE, "2147483647", 0) == FAIL) Fail("Cannot set the text size");
    if (!Database.empty() && dbuse(process_, Database.c_str()) == FAIL)
      Fail("Cannot open database \"" + Database + "\"");
  } catch (...) {
    // A process that is only half set up is closed; the login record is freed by its unique_ptr
    // either way.
    Close();
    throw;
  }
}

void TVelSourceConnection::Close() {
  // Close also forgets that the connection died, so after an explicit Close, Process reports "not
  // opened" rather than "lost".
  dead_ = false;
  timedOut_ = false;
  if (!process_) return;
  dbclose(process_);
  process_ = nullptr;
}

tds_dblib_dbprocess* TVelSourceConnection::Process() {
  if (!process_) {
    // With ConnectOnFirstUse, a missing or dropped connection is reopened here. Otherwise the
    // caller is told whether it was lost or never opened.
    if (!ConnectOnFirstUse) {
      if (dead_)
        throw EVelDatabaseError("The connection to the database server " + Address() + " was lost");
      throw EVelDatabaseError("Connection is not opened");
    }
    Connect();
  }
  return process_;
}

void TVelSourceConnection::CheckAfterFailure() {
  if (!process_) return;
  if (!DBDEAD(process_)) {
    // Ends what the failed statement left pending. Against a server that stopped answering
    // this runs into the time-out too, which leaves the connection dead.
    dbcancel(process_);
    // Still alive after the cancel, so the connection stays open for the next statement.
    if (!DBDEAD(process_)) return;
  }
  // A dead process is closed and forgotten. dead_ makes Process report the loss instead of "not
  // opened".
  dbclose(process_);
  process_ = nullptr;
  dead_ = true;
  // Read here, after Fail kept TimedOut and before Open's final ClearDiagnostics wipes it.
  timedOut_ = tDiagnostics.TimedOut;
}

// ---- query ---------------------------------------------------------------------------------

TVelSourceQuery::TVelSourceQuery(TVelSourceConnection& connection) : connection_(connection) {}

TVelSourceQuery::~TVelSourceQuery() = default;

void TVelSourceQuery::SetSQL(std::string sql) {
  // A new statement discards the old result, the parameter list and every value set.
  Close();
  sql_ = std::move(sql);
  parameters_.clear();
  values_.clear();
  // ":name" outside strings, quoted names and comments is a parameter.
  const std::string& s = sql_;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    // Skips a string, a quoted name or a bracketed name. A doubled closing character stays inside,
    // so 'it''s :x' holds no parameter.
    if (c == '\'' || c == '"' || c == '[') {
      const char close = c == '[' ? ']' : c;
      for (++i; i < s.size(); ++i) {
        if (s[i] == close) {
          if (i + 1 < s.size() && s[i + 1] == close) {
            ++i;  // doubled quote
            continue;
          }
          break;
        }
      }
      // Steps past the closing character, or past the end when it never closes.
      ++i;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      // A -- comment runs to the end of the line.
      i = s.find('\n', i);
      if (i == std::string::npos) i = s.size();
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      i = s.find("*/", i + 2);
      i = i == std::string::npos ? s.size() : i + 2;
    } else if (c == ':' && i + 1 < s.size() && IsIdentifierStart(s[i + 1]) &&
               (i == 0 || (!IsIdentifierChar(s[i - 1]) && s[i - 1] != ':'))) {
      // The ':' may not follow an identifier character or another ':', so "a:b" and "::x" are not
      // parameters.
      size_t end = i + 1;
      while (end < s.size() && IsIdentifierChar(s[end]))
        ++end;
      // Stores the lowercased name, the position of ':' and the length including ':'. For example,
      // ":Id" at 40 gives {"id", 40, 3}.
      parameters_.push_back({Lower(std::string_view(s).substr(i + 1, end - i - 1)), i, end - i});
      i = end;
    } else {
      ++i;
    }
  }
}

void TVelSourceQuery::SetParam(std::string_view name, int32_t value) {
  const std::string key = Lower(name);
  const bool known = std::any_of(parameters_.begin(), parameters_.end(),
                                 [&](const Parameter& p) { return p.Name == key; });
  if (!known) throw EVelDatabaseError("Parameter '" + std::string(name) + "' not found");
  // A name used several times in the SQL takes one value for all its uses.
  values_[key] = value;
}

std::string TVelSourceQuery::ExpandedSQL() const {
  std::string out;
  out.reserve(sql_.size() + parameters_.size() * 8);
  size_t from = 0;
  for (const auto& p : parameters_) {
    const auto value = values_.find(p.Name);
    // A missing value is found only here, when the statement is built.
    if (value == values_.end()) throw EVelDatabaseError("No value for parameter '" + p.Name + "'");
    // parameters_ are in text order, so from only grows. The text between parameters is copied,
    // and each ":name" is replaced by its value's digits.
    out.append(sql_, from, p.Start - from);
    // A negative number in parentheses, so that "-:id" can never become a comment.
    if (value->second < 0)
      out += "(" + std::to_string(value->second) + ")";
    else
      out += std::to_string(value->second);
    from = p.Start + p.Length;
  }
  out.append(sql_, from, std::string::npos);
  return out;
}

void TVelSourceQuery::Open() {
  Close();
  // Expanded before touching the connection, so a missing value fails without connecting.
  const std::string statement = ExpandedSQL();
  DBPROCESS* process = connection_.Process();
  ClearDiagnostics();
  try {
    // Drops command text left in the buffer, so dbcmd starts afresh.
    dbfreebuf(process);
    if (dbcmd(process, statement.c_str()) == FAIL) Fail("Cannot send the statement");
    if (dbsqlexec(process) == FAIL) Fail("The statement failed");
    bool haveResult = false;
    for (;;) {
      const RETCODE rc = dbresults(process);
      if (rc == NO_MORE_RESULTS) break;
      if (rc == FAIL) Fail("The statement failed");
      const int columns = dbnumcols(process);
      // Only the first result that has columns is kept. Later results and those without columns
      // are read through and discarded, so the connection is free for the next statement.
      if (haveResult || columns <= 0) {
        if (dbcanquery(process) == FAIL) Fail("Cannot read the result");
        continue;
      }
      haveResult = true;
      columns_.reserve(static_cast<size_t>(columns));
      for (int c = 1; c <= columns; ++c) {
        const char* name = dbcolname(process, c);
        columns_.push_back({name ? name : "", dbcoltype(process, c)});
      }
      for (;;) {
        const STATUS status = dbnextrow(process);
        if (status == NO_MORE_ROWS) break;
        if (status == FAIL) Fail("Cannot read the result");
        if (status != REG_ROW) continue;  // compute rows are not asked for
        std::string bytes;
        size_t total = 0;
        // The row's buffer is sized once; negative lengths count as 0.
        for (int c = 1; c <= columns; ++c)
          total += static_cast<size_t>(std::max(0, dbdatlen(process, c)));
        bytes.reserve(total);
        for (int c = 1; c <= columns; ++c) {
          const BYTE* data = dbdata(process, c);
          const DBINT length = dbdatlen(process, c);
          // A row's cells are concatenated into one string, each cell keeping its offset and
          // length into it. A NULL cell has no bytes.
          Cell cell;
          cell.Offset = bytes.size();
          cell.Null = data == nullptr;
          if (data && length > 0) {
            bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
            cell.Length = static_cast<size_t>(length);
          }
          cells_.push_back(cell);
        }
        rowBytes_.push_back(std::move(bytes));
      }
    }
    // A server message above severity 10 fails the statement even when every library call reported
    // success.
    if (!tDiagnostics.ServerText.empty()) Fail("The statement failed");
  } catch (...) {
    Close();
    // Lets the connection cancel pending results, or give itself up if it died. ClearDiagnostics
    // afterwards drops the time-out mark it just read.
    connection_.CheckAfterFailure();
    ClearDiagnostics();
    throw;
  }
  active_ = true;
  // The cursor starts on the first row.
  row_ = 0;
}

void TVelSourceQuery::Close() {
  active_ = false;
  columns_.clear();
  rowBytes_.clear();
  cells_.clear();
  row_ = 0;
}

TVelSourceField TVelSourceQuery::Fields(int index) const {
  if (index < 0 || index >= FieldCount())
    throw EVelDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  return TVelSourceField(*this, index);
}

bool TVelSourceQuery::FindField(std::string_view name, int& index) const {
  const auto same = [name](const std::string& column) {
    // Column names match case-insensitively for ASCII letters only.
    return column.size() == name.size() &&
           std::equal(column.begin(), column.end(), name.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
  };
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (same(columns_[i].Name)) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

TVelSourceField TVelSourceQuery::FieldByName(std::string_view name) const {
  int index = 0;
  if (!FindField(name, index))
    throw EVelDatabaseError("Field '" + std::string(name) + "' not found");
  return TVelSourceField(*this, index);
}

const TVelSourceQuery::Cell* TVelSourceQuery::CurrentCell(int column) const {
  if (Eof() || column < 0 || column >= FieldCount()) return nullptr;
  const Cell& cell =
      cells_[static_cast<size_t>(row_) * columns_.size() + static_cast<size_t>(column)];
  // A NULL cell reads as no cell, the same as a column or row out of range.
  return cell.Null ? nullptr : &cell;
}

std::string_view TVelSourceQuery::CellBytes(int column) const {
  const Cell* cell = CurrentCell(column);
  if (!cell) return {};
  // The query owns the bytes, so the view is valid only until Close or the next Open.
  return std::string_view(rowBytes_[static_cast<size_t>(row_)]).substr(cell->Offset, cell->Length);
}

// ---- field ---------------------------------------------------------------------------------

const std::string& TVelSourceField::FieldName() const {
  return query_->columns_[column_].Name;
}

int TVelSourceField::DataType() const {
  return query_->columns_[column_].Type;
}

bool TVelSourceField::IsNull() const {
  return query_->CurrentCell(column_) == nullptr;
}

std::string_view TVelSourceField::BytesView() const {
  return query_->CellBytes(column_);
}

std::string TVelSourceField::AsBytes() const {
  return std::string(BytesView());
}

namespace {

bool IsIntegerType(int type) {
  return type == SYBINT1 || type == SYBINT2 || type == SYBINT4 || type == SYBINT8 ||
         type == SYBBIT || type == SYBBITN;
}

bool IsTextType(int type) {
  return type == SYBCHAR || type == SYBVARCHAR || type == SYBTEXT || type == SYBNTEXT ||
         type == SYBNVARCHAR;
}

bool IsBinaryType(int type) {
  return type == SYBBINARY || type == SYBVARBINARY || type == SYBIMAGE;
}

int64_t IntegerValue(int type, std::string_view bytes, std::string_view name) {
  switch (type) {
    case SYBINT1:
    case SYBBIT:
    case SYBBITN:
      // Read unsigned, so a tinyint of 255 gives 255, not −1.
      return ReadFixed<uint8_t>(bytes, name);
    case SYBINT2:
      return ReadFixed<int16_t>(bytes, name);
    case SYBINT4:
      return ReadFixed<int32_t>(bytes, name);
    default:
      // Of the integer types the callers pass, only SYBINT8 arrives here.
      return ReadFixed<int64_t>(bytes, name);
  }
}

// Any other type through the library's own conversion.
std::string ConvertWithLibrary(int type, std::string_view bytes, int destType, size_t destSize,
                               std::string_view name) {
  std::string out(destSize, '\0');
  const DBINT length = dbconvert(
      nullptr, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DBINT>(bytes.size()),
      destType, reinterpret_cast<BYTE*>(out.data()), static_cast<DBINT>(out.size()));
  if (length < 0)
    throw EVelDatabaseError("Cannot convert the value of field '" + std::string(name) + "'");
  // Text is cut to the length dbconvert reports; other targets keep the full buffer.
  if (destType == SYBCHAR) out.resize(std::min(out.size(), static_cast<size_t>(length)));
  return out;
}

int32_t ParseInteger(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    throw EVelDatabaseError(Quoted(text) + " is not a valid integer value");
  return value;
}

}  // namespace

std::string TVelSourceField::AsString() const {
  const std::string_view bytes = BytesView();
  if (IsNull()) return {};
  const int type = DataType();
  if (IsTextType(type) || IsBinaryType(type)) return std::string(bytes);
  // Bits are caught before the integer branch, which would give "1" or "0" instead of "True" or
  // "False".
  if (type == SYBBIT || type == SYBBITN) return AsBoolean() ? "True" : "False";
  if (IsIntegerType(type)) return std::to_string(IntegerValue(type, bytes, FieldName()));
  if (type == SYBDATETIME || type == SYBDATETIME4) return DateTimeToText(AsDateTime());
  // Any other type, e.g. numeric or money, becomes text through dbconvert, in at most 256 bytes.
  return ConvertWithLibrary(type, bytes, SYBCHAR, 256, FieldName());
}

int32_t TVelSourceField::AsInteger() const {
  if (IsNull()) return 0;
  const std::string_view bytes = BytesView();
  const int type = DataType();
  if (IsIntegerType(type)) {
    const int64_t value = IntegerValue(type, bytes, FieldName());
    // Only 64-bit values can fall outside this range.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
      throw EVelDatabaseError(Quoted(std::to_string(value)) + " is not a valid integer value");
    return static_cast<int32_t>(value);
  }
  if (IsTextType(type)) return ParseInteger(bytes);
  if (type == SYBFLT8 || type == SYBREAL || type == SYBNUMERIC || type == SYBDECIMAL ||
      type == SYBMONEY || type == SYBMONEY4 || type == SYBFLTN || type == SYBMONEYN) {
    const double value =
        ReadFixed<double>(ConvertWithLibrary(type, bytes, SYBFLT8, 8, FieldName()), FieldName());
    // Rounds to the nearest integer in the current rounding mode, by default ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // Written as a negated range check so that NaN also fails.
    if (!(rounded >= std::numeric_limits<int32_t>::min() &&
          rounded <= std::numeric_limits<int32_t>::max()))
      throw EVelDatabaseError(Quoted(AsString()) + " is not a valid integer value");
    return static_cast<int32_t>(rounded);
  }
  throw EVelDatabaseError("Field '" + FieldName() + "' cannot be read as an integer");
}

bool TVelSourceField::AsBoolean() const {
  if (IsNull()) return false;
  const int type = DataType();
  if (IsIntegerType(type)) return IntegerValue(type, BytesView(), FieldName()) != 0;
  if (IsTextType(type)) {
    const std::string text = Lower(Trim(BytesView()));
    if (text == "true" || text == "t" || text == "1" || text == "yes" || text == "y") return true;
    if (text == "false" || text == "f" || text == "0" || text == "no" || text == "n") return false;
    throw EVelDatabaseError(Quoted(BytesView()) + " is not a valid boolean value");
  }
  // Other types go through AsInteger's rounding, so 0.4 reads false and 0.6 reads true.
  return AsInteger() != 0;
}

TDateTime TVelSourceField::AsDateTime() const {
  // NULL gives 0.0, the system's day zero.
  if (IsNull()) return TDateTime(0.0);
  const std::string_view bytes = BytesView();
  int type = DataType();
  std::string converted;
  if (type != SYBDATETIME && type != SYBDATETIME4) {
    // Any other type is first converted by the library into a DBDATETIME.
    converted = ConvertWithLibrary(type, bytes, SYBDATETIME, sizeof(DBDATETIME), FieldName());
    type = SYBDATETIME;
  }
  const std::string_view value = converted.empty() ? bytes : std::string_view(converted);
  if (type == SYBDATETIME4) {
    const auto v = ReadFixed<DBDATETIME4>(value, FieldName());
    // minutes counts minutes of the day, so 720 gives 0.5, noon.
    return FromDaysAndFraction(kDays1900 + v.days, v.minutes / 1440.0);
  }
  const auto v = ReadFixed<DBDATETIME>(value, FieldName());
  // dttime counts 1/300 seconds of the day.
  return FromDaysAndFraction(
      kDays1900 + v.dtdays,
      static_cast<double>(static_cast<uint32_t>(v.dttime)) / (300.0 * 86400.0));
}

void TVelSourceField::SaveToFile(const std::string& fileName) const {
  // An existing file is truncated; a NULL field writes an empty file.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EFOpenError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  const std::string_view bytes = BytesView();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  // Checked after flush, so a failure while writing buffered bytes is reported too.
  if (!out) throw EVelDatabaseError("Error writing file \"" + fileName + "\"");
}
