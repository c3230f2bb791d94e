/*
 * Keeps a migration's journal in an SQLite file: the runs, each phase's total, each record's
 * outcome, and marks for the steps of a record. A step mark is first written to a slot of the
 * marks file and then queued. A write-behind thread commits the queue in batches, and a slot is
 * freed once its step's last mark is committed. Open keeps the marks an earlier process left, and
 * TakeLeftMarks commits them before the first new write. Inspect reads a summary without the lock,
 * with those marks laid over in a transaction it rolls back. database_ guards the connection and
 * queueLock_ guards the queue and slots, and database_ is always taken first.
 */
#include "engine/vel_journal.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "text/vel_utils.h"

namespace {

// Step state 1 is pending and 2 is done, matching kPending and kDone below. The run column holds
// runs.id. Record state holds TVelRecordState values.
constexpr const char* kSchema = R"(
CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE runs(id INTEGER PRIMARY KEY, started TEXT NOT NULL, ended TEXT, outcome TEXT NOT NULL,
                  pid INTEGER NOT NULL, dry INTEGER NOT NULL);
CREATE TABLE phases(name TEXT PRIMARY KEY, total INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE records(phase TEXT NOT NULL, key INTEGER NOT NULL, state INTEGER NOT NULL,
                     name TEXT NOT NULL, error TEXT, run INTEGER NOT NULL,
                     PRIMARY KEY(phase, key)) WITHOUT ROWID;
CREATE TABLE steps(phase TEXT NOT NULL, key INTEGER NOT NULL, step TEXT NOT NULL,
                   state INTEGER NOT NULL, result INTEGER NOT NULL, value TEXT, run INTEGER NOT NULL,
                   doubt INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(phase, key, step)) WITHOUT ROWID;
)";

// The identity's fields as meta rows.
struct IdentityField {
  // Exactly one of Text and Number is set in each entry. Create writes the fields as text, numbers
  // in decimal, and ReadIdentity reads them back, so a field added to the table is stored and read
  // in both places.
  const char* Name;
  std::string TVelJournalIdentity::*Text;
  int32_t TVelJournalIdentity::*Number;
};
constexpr IdentityField kIdentityFields[] = {
    {"source.host", &TVelJournalIdentity::SourceHost, nullptr},
    {"source.port", nullptr, &TVelJournalIdentity::SourcePort},
    {"source.database", &TVelJournalIdentity::SourceDatabase, nullptr},
    {"source.version", &TVelJournalIdentity::SourceVersion, nullptr},
    {"target.host", &TVelJournalIdentity::TargetHost, nullptr},
    {"target.port", nullptr, &TVelJournalIdentity::TargetPort},
    {"target.name", &TVelJournalIdentity::TargetName, nullptr},
    {"target.fingerprint", &TVelJournalIdentity::TargetFingerprint, nullptr},
    {"options", &TVelJournalIdentity::Options, nullptr},
};

// UTC time as text, for example "2000-01-31 23:59:59"; runs and the "created" meta row use this
// form.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// A prepared statement for the scope of one use: prepared here, or borrowed from a cache and
// reset for the next use.
class TStatement {
 public:
  // Owns its statement and finalizes it on destruction; a statement that cannot be prepared throws
  // with SQLite's message.
  TStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
      throw EVelJournalError(sqlite3_errmsg(db));
  }
  // Borrows a statement from the journal's cache. The destructor resets it and clears its bindings
  // instead of finalizing it, so the cache can hand it out again.
  TStatement(sqlite3* db, sqlite3_stmt* cached) : db_(db), statement_(cached), owned_(false) {}
  ~TStatement() {
    if (owned_) {
      sqlite3_finalize(statement_);
    } else {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries can be bound. The explicit
    // length keeps embedded NULs.
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  TStatement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // Ready for the next use with new values.
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // True while there is a row.
  bool Step() {
    // Any result other than a row or done throws, including SQLITE_BUSY once the busy timeout has
    // passed.
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw EVelJournalError(sqlite3_errmsg(db_));
  }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    // A NULL column reads as an empty string; an unfinished run's Ended comes back as "".
    const auto* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }

 private:
  void Check(int result) const {
    if (result != SQLITE_OK) throw EVelJournalError(sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  bool owned_ = true;
};

sqlite3* OpenDatabase(const std::string& fileName, int flags) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves locking to the callers: every use of a journal's connection here runs under
  // database_.
  if (sqlite3_open_v2(fileName.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    // A failed open can still return a handle, which must be closed. A null handle means SQLite
    // could not allocate one.
    const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw EVelJournalError("Cannot open the journal " + QuotedFileName(fileName) + ": " + reason);
  }
  // Waits up to 5 seconds for a lock held by another connection, such as an Inspect of the same
  // file, before SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// Reads the format and the identity; the file is not written.
int ReadFormat(sqlite3* db, const std::string& fileName) {
  try {
    TStatement version(db, "PRAGMA user_version");
    version.Step();
    const int format = static_cast<int>(version.Int(0));
    // A file from a newer program is refused before its tables are read. A plain SQLite file has
    // user_version 0 and is refused by the next check.
    if (format > TVelJournal::FormatVersion)
      throw EVelJournalError("The journal " + QuotedFileName(fileName) +
                             " was written by a newer version of this program (format " +
                             std::to_string(format) + "); this version reads format " +
                             std::to_string(TVelJournal::FormatVersion) + ".");
    if (format < 1) throw EVelJournalError("it is not a migration journal");
    TStatement check(db, "SELECT count(*) FROM meta WHERE name='source.host'");
    // Exactly one "source.host" meta row must exist. A missing meta table fails while preparing
    // the statement, and that is reported as "cannot be read: no such table: meta".
    if (!check.Step() || check.Int(0) != 1) throw EVelJournalError("it is not a migration journal");
    TStatement integrity(db, "PRAGMA quick_check");
    if (!integrity.Step() || integrity.Text(0) != "ok")
      throw EVelJournalError("it is damaged (" + integrity.Text(0) + ")");
    return format;
  } catch (const EVelJournalError& e) {
    const std::string message = e.what();
    // Messages that already start with "The journal " pass through unchanged. Any other message
    // gets that prefix and the file name, so the caller always learns which file failed.
    if (message.rfind("The journal ", 0) == 0) throw;
    throw EVelJournalError("The journal " + QuotedFileName(fileName) +
                           " cannot be read: " + message);
  }
}

TVelJournalIdentity ReadIdentity(sqlite3* db) {
  TVelJournalIdentity identity;
  TStatement meta(db, "SELECT name, value FROM meta");
  while (meta.Step()) {
    const std::string name = meta.Text(0);
    for (const IdentityField& f : kIdentityFields) {
      if (name != f.Name) continue;
      // Meta names not in kIdentityFields, such as "created", are skipped. atoi turns non-numeric
      // text into port 0.
      if (f.Text) identity.*f.Text = meta.Text(1);
      if (f.Number) identity.*f.Number = static_cast<int32_t>(std::atoi(meta.Text(1).c_str()));
    }
  }
  return identity;
}

bool ProcessAlive(int64_t pid) {
  // Signal 0 only tests whether the process exists, and EPERM means it exists under another user.
  // A pid of 0 or less never counts as alive, because kill would then address a process group.
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

TVelJournalSummary ReadSummary(sqlite3* db) {
  TVelJournalSummary summary;
  summary.Identity = ReadIdentity(db);
  TStatement runs(db, "SELECT id, started, ended, outcome, pid, dry FROM runs ORDER BY id");
  while (runs.Step()) {
    TVelJournalRun run;
    run.ID = runs.Int(0);
    run.Started = runs.Text(1);
    run.Ended = runs.Text(2);
    run.Outcome = runs.Text(3);
    // Only the summary says "interrupted"; the row keeps "running" until BeginRun rewrites it.
    if (run.Outcome == "running" && !ProcessAlive(runs.Int(4))) run.Outcome = "interrupted";
    run.DryRun = runs.Int(5) != 0;
    summary.Runs.push_back(std::move(run));
  }
  // The map orders phases by name. A phase that shows up only in records or steps still gets an
  // entry, with Total 0.
  std::map<std::string, TVelJournalPhase> phases;
  TStatement totals(db, "SELECT name, total FROM phases");
  while (totals.Step()) {
    TVelJournalPhase& phase = phases[totals.Text(0)];
    phase.Name = totals.Text(0);
    phase.Total = static_cast<int32_t>(totals.Int(1));
  }
  TStatement counts(db, "SELECT phase, state, count(*) FROM records GROUP BY phase, state");
  while (counts.Step()) {
    TVelJournalPhase& phase = phases[counts.Text(0)];
    phase.Name = counts.Text(0);
    (counts.Int(1) == static_cast<int>(TVelRecordState::Done) ? phase.Done : phase.Failed) =
        static_cast<int32_t>(counts.Int(2));
  }
  // A key is in doubt when one of its steps carries the doubt flag, or when a step is still
  // pending and its record is absent or in a state other than 1. Keys below 0 never count.
  TStatement doubt(db,
                   "SELECT s.phase, count(DISTINCT s.key) FROM steps s LEFT JOIN records r ON "
                   "r.phase = s.phase AND r.key = s.key WHERE s.key >= 0 AND (s.doubt = 1 OR "
                   "(s.state = 1 AND (r.state IS NULL OR r.state <> 1))) GROUP BY s.phase");
  while (doubt.Step()) {
    TVelJournalPhase& phase = phases[doubt.Text(0)];
    phase.Name = doubt.Text(0);
    phase.InDoubt = static_cast<int32_t>(doubt.Int(1));
  }
  for (auto& [name, phase] : phases)
    summary.Phases.push_back(std::move(phase));
  return summary;
}

// A mark is in the marks file before the call it marks is sent, and in the write-ahead log a
// few milliseconds later, so a killed or crashed process loses nothing it was told; neither is
// synced to the disk at every mark (a sync costs milliseconds, several per ticket), so after a
// power loss the journal is still consistent but its last marks may be missing.
constexpr const char* kSynchronous = "PRAGMA synchronous=NORMAL";

// Step states as stored.
constexpr int kPending = 1;
// Must stay equal to the literals 1 and 2 in StepSql and in the doubt query of ReadSummary.
constexpr int kDone = 2;

// A step's mark into the database, in the statement of StepSql(mark.State): a step only moves
// forward (none, pending, done), and a refusal forgets a pending step, so that a mark put in
// again, or after a later mark of its step, changes nothing.
const char* StepSql(TVelMarkState state) {
  // Replaying marks in any order keeps the later state. For example, a done step that gets its
  // pending mark again hits the conflict, fails WHERE state = 1, and stays done; a pending repeat
  // can only raise the doubt flag.
  switch (state) {
    case TVelMarkState::Pending:
      return "INSERT INTO steps(phase, key, step, state, result, value, run, doubt) "
             "VALUES(?, ?, ?, 1, 0, NULL, ?, ?) ON CONFLICT(phase, key, step) DO "
             "UPDATE SET doubt = max(doubt, excluded.doubt) WHERE state = 1";
    case TVelMarkState::Done:
      return "INSERT OR REPLACE INTO steps(phase, key, step, state, result, value, run, doubt) "
             "VALUES(?, ?, ?, 2, ?, ?, ?, ?)";
    case TVelMarkState::Dropped:
      break;
  }
  return "DELETE FROM steps WHERE phase=? AND key=? AND step=? AND state=1";
}

// The statements take different parameters: three for a refusal, five for pending, seven for done.
// Only the ones the statement of mark.State has are bound.
void PutStepMark(TStatement& statement, const TVelStepMark& mark) {
  const int64_t doubt = mark.Doubt ? 1 : 0;
  statement.Bind(1, mark.Phase).Bind(2, mark.Key).Bind(3, mark.Step);
  if (mark.State == TVelMarkState::Pending) statement.Bind(4, mark.Run).Bind(5, doubt);
  if (mark.State == TVelMarkState::Done)
    statement.Bind(4, mark.Result).Bind(5, mark.Value).Bind(6, mark.Run).Bind(7, doubt);
  statement.Step();
}

// Takes the marks of a marks file into the database, inside the caller's transaction.
void TakeMarksInTransaction(sqlite3* db, const std::vector<TVelStepMark>& marks) {
  for (const TVelStepMark& mark : marks) {
    // A fresh statement for each mark, not the cache. This path serves Inspect's own connection
    // and the one-time replay of left marks.
    TStatement statement(db, StepSql(mark.State));
    PutStepMark(statement, mark);
  }
}

// The same in a transaction of its own.
void TakeMarks(sqlite3* db, const std::vector<TVelStepMark>& marks) {
  // Nothing to take: no transaction is opened.
  if (marks.empty()) return;
  TStatement(db, "BEGIN").Step();
  try {
    TakeMarksInTransaction(db, marks);
    TStatement(db, "COMMIT").Step();
  } catch (...) {
    // After the rollback none of the marks are in the database, while the marks file still holds
    // them for a later attempt.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Result, Value and Run keep their defaults. EndStep fills the first two, and MarkStep sets Run.
TVelStepMark StepMark(TVelMarkState state, const std::string& phase, int64_t key,
                      const std::string& step, bool doubt) {
  TVelStepMark mark;
  mark.State = state;
  mark.Doubt = doubt;
  mark.Key = key;
  mark.Phase = phase;
  mark.Step = step;
  return mark;
}

}  // namespace

std::string QuotedFileName(const std::string& fileName) {
  return "\"" + fileName + "\"";
}

const TVelJournalStep& TVelJournalRecord::Step(std::string_view name) const {
  // A step that never ran reads as a shared default step, so callers can read its Result without
  // checking for it.
  static const TVelJournalStep none;
  const auto it = Steps.find(name);
  return it == Steps.end() ? none : it->second;
}

bool TVelJournalRecord::InDoubt() const {
  for (const auto& [name, step] : Steps)
    if (step.Doubt) return true;
  return false;
}

bool TVelJournalSummary::Finished() const {
  // Rehearsals are skipped and only the latest real run decides. Runs [real "completed", dry
  // "interrupted"] give true; with no real run the result is false.
  for (auto it = Runs.rbegin(); it != Runs.rend(); ++it) {
    if (it->DryRun) continue;
    return it->Outcome == "completed" || it->Outcome == "completed with record errors";
  }
  return false;
}

TVelJournal::TVelJournal(std::string fileName, sqlite3* db, int lockFd)
    : fileName_(std::move(fileName)), db_(db), lockFd_(lockFd) {
  // The writer starts last, once every member it reads has been initialised.
  writer_ = std::thread([this] { WriteBehind(); });
}

TVelJournal::~TVelJournal() {
  {
    std::lock_guard lock(queueLock_);
    // closing_ is set under queueLock_, so the writer sees it either before it waits or when it is
    // woken.
    closing_ = true;
  }
  wakeWriter_.notify_one();
  writer_.join();
  try {
    std::lock_guard lock(database_);
    // The writer has stopped, so this flushes whatever it left. The marks file is removed only
    // after that commit succeeds.
    WriteQueued();
    // Every mark is in the database now.
    if (marks_) marks_->Remove();
  } catch (...) {
    // A journal that cannot be written any more has said so to the run already; its marks
    // file keeps what the database lacks.
  }
  // Cached statements have to be finalized before sqlite3_close can free the connection.
  for (const auto& [sql, statement] : cache_)
    sqlite3_finalize(statement);
  sqlite3_close(db_);
  // The lock goes only after the database is closed, so a next run cannot open the file while this
  // connection still holds it.
  if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
}

namespace {

// Takes the file for this process; -1 and an error when another run holds it.
int LockFile(const std::string& fileName) {
  // flock does not need write access. The lock belongs to this descriptor and ends when it is
  // closed.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EVelJournalError("Cannot open the journal " + QuotedFileName(fileName) + ": " +
                           std::strerror(errno));
  // LOCK_NB makes a second run fail at once instead of waiting for the first to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
      throw EVelJournalError("The journal " + QuotedFileName(fileName) +
                             " is in use by another migration run.");
    throw EVelJournalError("Cannot lock the journal " + QuotedFileName(fileName) + ": " +
                           std::strerror(error));
  }
  return fd;
}

}  // namespace

std::unique_ptr<TVelJournal> TVelJournal::Create(const std::string& fileName,
                                                 const TVelJournalIdentity& identity) {
  const std::filesystem::path path(fileName);
  std::error_code error;
  // create_directories reports false for a folder that already exists, so only a folder made here
  // gets mode 0700.
  if (path.has_parent_path()) {
    const bool created = std::filesystem::create_directories(path.parent_path(), error);
    if (error)
      throw EVelJournalError("Cannot create the folder of the journal " + QuotedFileName(fileName) +
                             ": " + error.message());
    // A folder made for journals is the user's own, as state folders are.
    if (created) ::chmod(path.parent_path().c_str(), 0700);
  }
  // Created here, so that it is never readable by others, not even for a moment.
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL makes Create fail on an existing journal. That failure throws before the cleanup below,
  // so an existing file is never removed by it.
  if (fd < 0)
    throw EVelJournalError("Cannot create the journal " + QuotedFileName(fileName) + ": " +
                           std::strerror(errno));
  ::close(fd);
  std::unique_ptr<TVelJournal> journal;
  try {
    const int lockFd = LockFile(fileName);
    sqlite3* db = nullptr;
    try {
      db = OpenDatabase(fileName, SQLITE_OPEN_READWRITE);
    } catch (...) {
      ::close(lockFd);
      throw;
    }
    journal.reset(new TVelJournal(fileName, db, lockFd));
    // Its rows are small and every commit writes whole pages to the write-ahead log: small
    // pages make a commit a third cheaper (bench/journal_bench).
    journal->Exec("PRAGMA page_size=1024");
    journal->Exec("PRAGMA journal_mode=WAL");
    journal->Exec(kSynchronous);
    journal->Exec("BEGIN");
    journal->Exec(kSchema);
    // Every identity field becomes one meta row, inside the same transaction as the schema.
    for (const IdentityField& f : kIdentityFields) {
      TStatement insert(db, "INSERT INTO meta(name, value) VALUES(?, ?)");
      insert.Bind(1, std::string(f.Name))
          .Bind(2, f.Text ? identity.*f.Text : std::to_string(identity.*f.Number))
          .Step();
    }
    TStatement created(db, "INSERT INTO meta(name, value) VALUES('created', ?)");
    created.Bind(1, UtcNow()).Step();
    // The format number that ReadFormat checks is committed together with the schema and the
    // identity.
    journal->Exec(("PRAGMA user_version=" + std::to_string(FormatVersion)).c_str());
    journal->Exec("COMMIT");
    journal->fresh_ = true;
    // Marks a removed journal of that name left behind are not this journal's.
    journal->marks_ = std::make_unique<TVelJournalMarks>(TVelJournalMarks::FileOf(fileName));
  } catch (...) {
    // The journal is destroyed first, which joins its writer and closes the connection and lock,
    // before its files are removed.
    journal.reset();
    std::filesystem::remove(fileName, error);
    std::filesystem::remove(fileName + "-wal", error);
    std::filesystem::remove(fileName + "-shm", error);
    std::filesystem::remove(TVelJournalMarks::FileOf(fileName), error);
    throw;
  }
  return journal;
}

std::unique_ptr<TVelJournal> TVelJournal::Open(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0)
    throw EVelJournalError("Cannot open the journal " + QuotedFileName(fileName) + ": " +
                           std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    throw EVelJournalError("The journal " + QuotedFileName(fileName) + " is not a file.");
  // The lock is taken before the database is opened, so two runs never share a journal.
  const int lockFd = LockFile(fileName);
  sqlite3* db = nullptr;
  std::vector<TVelStepMark> left;
  try {
    db = OpenDatabase(fileName, SQLITE_OPEN_READWRITE);
    ReadFormat(db, fileName);
    // Marks left by an earlier process are read now but committed only by TakeLeftMarks.
    left = TVelJournalMarks::Read(TVelJournalMarks::FileOf(fileName));
  } catch (...) {
    sqlite3_close(db);
    ::close(lockFd);
    throw;
  }
  std::unique_ptr<TVelJournal> journal(new TVelJournal(fileName, db, lockFd));
  journal->Exec(kSynchronous);
  // Taken in when the journal is first written, once it is known to be this run's.
  journal->left_ = std::move(left);
  TStatement held(db, "SELECT EXISTS(SELECT 1 FROM steps) OR EXISTS(SELECT 1 FROM records)");
  // fresh_ holds when there are no steps, no records and no left marks. Record then answers
  // "nothing yet" for keys this process has not touched, without querying.
  journal->fresh_ = held.Step() && held.Int(0) == 0 && journal->left_.empty();
  return journal;
}

TVelJournalSummary TVelJournal::Inspect(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) != 0)
    throw EVelJournalError("Cannot open the journal " + QuotedFileName(fileName) + ": " +
                           std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    throw EVelJournalError("The journal " + QuotedFileName(fileName) + " is not a file.");
  // Read-write where allowed, so that the write-ahead log's side files go with the connection;
  // nothing is written.
  sqlite3* db = nullptr;
  try {
    // No lock is taken, so a journal that a run holds can be inspected. When read-write access is
    // refused, the file is opened read-only.
    db = OpenDatabase(fileName, SQLITE_OPEN_READWRITE);
  } catch (const EVelJournalError&) {
    db = OpenDatabase(fileName, SQLITE_OPEN_READONLY);
  }
  try {
    ReadFormat(db, fileName);
    // A running or a dead run's marks that are not committed yet count as well; they are
    // taken into a transaction that is rolled back, so the file stays as it was.
    const std::vector<TVelStepMark> left =
        TVelJournalMarks::Read(TVelJournalMarks::FileOf(fileName));
    // A read-only connection cannot open the transaction, so its summary leaves out the
    // uncommitted marks.
    const bool overlay = !left.empty() && !sqlite3_db_readonly(db, "main");
    // BEGIN IMMEDIATE takes the write lock first, so the marks laid over cannot conflict partway
    // through.
    if (overlay) TStatement(db, "BEGIN IMMEDIATE").Step();
    TVelJournalSummary summary;
    try {
      if (overlay) TakeMarksInTransaction(db, left);
      summary = ReadSummary(db);
    } catch (...) {
      if (overlay) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    if (overlay) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return summary;
  } catch (const EVelJournalError&) {
    sqlite3_close(db);
    throw;
  } catch (const std::exception& e) {
    sqlite3_close(db);
    throw EVelJournalError("The journal " + QuotedFileName(fileName) +
                           " cannot be read: " + e.what());
  }
}

sqlite3_stmt* TVelJournal::Cached(const char* sql) const {
  // The cache is used only under database_, which is why a const method can fill it.
  const auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement is kept for many uses.
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    throw EVelJournalError(sqlite3_errmsg(db_));
  cache_.emplace(sql, statement);
  return statement;
}

void TVelJournal::Exec(const char* sql) const {
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text, which is how the whole kSchema is applied at
  // once.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw EVelJournalError("The journal " + QuotedFileName(fileName_) +
                           " cannot be written: " + text);
  }
}

void TVelJournal::Run(const char* sql) const {
  TStatement(db_, Cached(sql)).Step();
}

void TVelJournal::Queue(TMark mark) {
  std::lock_guard lock(queueLock_);
  // After a failed write no new mark is accepted; every later caller gets the same error.
  if (failure_) std::rethrow_exception(failure_);
  // touched_ is kept only for a fresh journal; see Record.
  if (fresh_) touched_[mark.Step.Phase].insert(mark.Step.Key);
  queue_.push_back(std::move(mark));
  // The writer is woken only when it is idle, so marks that arrive while it gathers a batch add no
  // wake-ups.
  if (writerIdle_) {
    writerIdle_ = false;
    wakeWriter_.notify_one();
  }
}

void TVelJournal::WriteQueued() const {
  std::vector<TMark> marks;
  {
    std::lock_guard lock(queueLock_);
    if (failure_) std::rethrow_exception(failure_);
    // Swapping takes the whole queue out in one short hold of queueLock_; the database work
    // happens without it.
    marks.swap(queue_);
  }
  if (marks.empty()) return;
  try {
    // A single mark commits on its own without BEGIN; several marks share one transaction and one
    // commit.
    if (marks.size() == 1) {
      PutMark(marks.front());
    } else {
      Run("BEGIN");
      try {
        for (const TMark& mark : marks)
          PutMark(mark);
        Run("COMMIT");
      } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  } catch (const std::exception& e) {
    // Marks that are lost leave the journal behind the server: it is not used any further.
    const auto error = std::make_exception_ptr(EVelJournalError(
        "The journal " + QuotedFileName(fileName_) + " cannot be written: " + e.what()));
    std::lock_guard lock(queueLock_);
    // Stored in failure_, so Queue, MarkStep and every flush report the failure from now on.
    failure_ = error;
    std::rethrow_exception(error);
  }
  // A slot whose mark is committed and is its step's last is free for the next.
  std::lock_guard lock(queueLock_);
  for (const TMark& mark : marks) {
    if (mark.Slot < 0) continue;
    TSlot& slot = slots_[static_cast<size_t>(mark.Slot)];
    // A slot whose Sequence moved on holds a newer mark of its step, so this older commit does not
    // free it.
    if (!slot.InUse || slot.Sequence != mark.Step.Sequence) continue;
    slot.Committed = true;
    // A pending mark stays in its slot, and committed, until the step's done or dropped mark
    // arrives or FreeCommittedSlots runs.
    if (!slot.Final) continue;
    // A refusal left in a free slot could forget a later attempt of its step.
    if (mark.Step.State == TVelMarkState::Dropped) {
      try {
        marks_->Clear(static_cast<uint32_t>(mark.Slot));
      } catch (...) {
        failure_ = std::current_exception();
        throw;
      }
    }
    slot = TSlot{};
    freeSlots_.push_back(static_cast<uint32_t>(mark.Slot));
  }
}

std::string TVelJournal::StepKey(const TVelStepMark& mark) {
  // Newlines separate the parts, for example "user account\n7\nnew" for key 7, step "new".
  return mark.Phase + '\n' + std::to_string(mark.Key) + '\n' + mark.Step;
}

// Called under queueLock_. Freed slots are reused last in, first out; new slots are added up to
// kMaxSlots, and -1 means all are taken.
int64_t TVelJournal::TakeSlot() {
  if (!freeSlots_.empty()) {
    const uint32_t slot = freeSlots_.back();
    freeSlots_.pop_back();
    return slot;
  }
  if (slots_.size() >= kMaxSlots) return -1;
  slots_.emplace_back();
  return static_cast<int64_t>(slots_.size() - 1);
}

// A pending mark that is committed is already in the database, so its slot can be cleared and
// freed. A later mark of that step then takes a new slot.
void TVelJournal::FreeCommittedSlots() {
  std::lock_guard lock(queueLock_);
  for (size_t i = 0; i < slots_.size(); ++i) {
    TSlot& slot = slots_[i];
    // Pending steps whose answer never came: their mark is in the database.
    if (!slot.InUse || !slot.Committed) continue;
    marks_->Clear(static_cast<uint32_t>(i));
    slotOfStep_.erase(slot.Step);
    slot = TSlot{};
    freeSlots_.push_back(static_cast<uint32_t>(i));
  }
}

void TVelJournal::MarkStep(TVelStepMark step) {
  // Marks left by an earlier process go in before any new mark, so an old mark can never overwrite
  // a newer one.
  TakeLeftMarks();
  TMark mark;
  mark.Step = std::move(step);
  mark.Step.Run = run_;
  // A mark too long for a slot skips the marks file: it is queued and committed before MarkStep
  // returns, which gives the same guarantee.
  if (!TVelJournalMarks::Fits(mark.Step)) {
    // Too long for a slot: committed at once instead.
    Queue(std::move(mark));
    std::lock_guard lock(database_);
    WriteQueued();
    return;
  }
  const bool pending = mark.Step.State == TVelMarkState::Pending;
  const std::string key = StepKey(mark.Step);
  for (;;) {
    {
      std::lock_guard lock(queueLock_);
      if (failure_) std::rethrow_exception(failure_);
      int64_t slot = -1;
      const auto earlier = slotOfStep_.find(key);
      // All marks of one step share a slot: the done or dropped mark overwrites its pending mark
      // in the same place and ends the step's claim on it.
      if (earlier != slotOfStep_.end()) {
        slot = earlier->second;
        if (!pending) slotOfStep_.erase(earlier);
      } else {
        slot = TakeSlot();
        if (slot >= 0 && pending) slotOfStep_[key] = slot;
      }
      if (slot >= 0) {
        TSlot& state = slots_[static_cast<size_t>(slot)];
        state.InUse = true;
        // The sequence number tells WriteQueued whether the mark it committed is still the slot's
        // latest.
        state.Sequence = ++sequence_;
        state.Final = !pending;
        state.Committed = false;
        state.Step = state.Final ? std::string() : key;
        mark.Slot = slot;
        mark.Step.Sequence = state.Sequence;
      }
    }
    if (mark.Slot >= 0) break;
    // Every slot holds a mark: commit them all and take back the slots of steps still pending.
    std::lock_guard lock(database_);
    // With every slot taken, the queue is committed and the committed pending slots are freed;
    // then the loop tries again.
    WriteQueued();
    FreeCommittedSlots();
  }
  try {
    // The mark reaches the marks file before it is queued, and so before the call it marks is
    // sent.
    marks_->Write(static_cast<uint32_t>(mark.Slot), mark.Step);
  } catch (...) {
    std::lock_guard lock(queueLock_);
    if (!failure_) failure_ = std::current_exception();
    throw;
  }
  Queue(std::move(mark));
}

void TVelJournal::WriteBehind() {
  std::unique_lock lock(queueLock_);
  for (;;) {
    // Idle until a mark arrives; a commit may take the marks away before this thread runs.
    while (queue_.empty() && !closing_) {
      writerIdle_ = true;
      wakeWriter_.wait(lock);
    }
    writerIdle_ = false;
    // The marks of the next moments go together.
    wakeWriter_.wait_for(lock, kWriteBehind, [this] { return closing_; });
    if (closing_) return;
    if (queue_.empty()) continue;
    // queueLock_ is released before database_ is taken, because WriteQueued takes queueLock_ while
    // holding database_; taking them the other way round here could deadlock with MarkStep.
    lock.unlock();
    try {
      std::lock_guard database(database_);
      WriteQueued();
    } catch (...) {
      // Kept in failure_: the run's next use of the journal reports it.
    }
    lock.lock();
  }
}

void TVelJournal::PutMark(const TMark& mark) const {
  // A mark without a record end is a step mark and uses the run it carries. A record end is stored
  // under this journal's run_.
  if (!mark.Record) {
    TStatement statement(db_, Cached(StepSql(mark.Step.State)));
    PutStepMark(statement, mark.Step);
    return;
  }
  TStatement upsert(db_, Cached("INSERT OR REPLACE INTO records(phase, key, state, name, error, "
                                "run) VALUES(?, ?, ?, ?, ?, ?)"));
  upsert.Bind(1, mark.Step.Phase)
      .Bind(2, mark.Step.Key)
      .Bind(3, static_cast<int64_t>(mark.Record->Succeeded ? TVelRecordState::Done
                                                           : TVelRecordState::Failed))
      .Bind(4, mark.Record->Name)
      .Bind(5, mark.Record->Error)
      .Bind(6, run_)
      .Step();
}

TVelJournalIdentity TVelJournal::Identity() const {
  std::lock_guard lock(database_);
  return ReadIdentity(db_);
}

TVelJournalSummary TVelJournal::Summary() const {
  // The queue is flushed first, so the summary includes every mark made so far.
  TakeLeftMarks();
  std::lock_guard lock(database_);
  WriteQueued();
  return ReadSummary(db_);
}

void TVelJournal::TakeLeftMarks() const {
  // When the lambda throws, call_once does not count the call, so the next use of the journal
  // tries to take the marks again.
  std::call_once(marksTaken_, [this] {
    std::lock_guard lock(database_);
    if (marks_) return;
    // The file is emptied only once its marks are in the database.
    try {
      TakeMarks(db_, left_);
    } catch (const std::exception& e) {
      throw EVelJournalError("The journal " + QuotedFileName(fileName_) +
                             " cannot be written: " + e.what());
    }
    left_.clear();
    marks_ = std::make_unique<TVelJournalMarks>(TVelJournalMarks::FileOf(fileName_));
  });
}

void TVelJournal::BeginRun(bool dryRun) {
  TakeLeftMarks();
  std::lock_guard lock(database_);
  WriteQueued();
  // This process holds the file, so no other run can still be going.
  Exec("UPDATE runs SET outcome='interrupted' WHERE outcome='running'");
  TStatement insert(db_, "INSERT INTO runs(started, outcome, pid, dry) VALUES(?, 'running', ?, ?)");
  insert.Bind(1, UtcNow()).Bind(2, static_cast<int64_t>(::getpid())).Bind(3, dryRun ? 1 : 0);
  insert.Step();
  // The new row ID tags every step and record end written from now on.
  run_ = sqlite3_last_insert_rowid(db_);
}

void TVelJournal::EndRun(const std::string& outcome) {
  std::lock_guard lock(database_);
  WriteQueued();
  // Finished treats "completed" and "completed with record errors" as finished runs.
  TStatement update(db_, "UPDATE runs SET ended=?, outcome=? WHERE id=?");
  update.Bind(1, UtcNow()).Bind(2, outcome).Bind(3, run_).Step();
}

void TVelJournal::SetPhaseTotal(const std::string& phase, int32_t total) {
  std::lock_guard lock(database_);
  WriteQueued();
  TStatement upsert(db_, "INSERT OR REPLACE INTO phases(name, total) VALUES(?, ?)");
  upsert.Bind(1, phase).Bind(2, total).Step();
}

TVelJournalRecord TVelJournal::Record(const std::string& phase, int64_t key) const {
  TakeLeftMarks();
  TVelJournalRecord record;
  // In a fresh journal, a key not touched by this process has no rows, so the database is not
  // queried.
  if (fresh_) {
    std::lock_guard lock(queueLock_);
    const auto touched = touched_.find(phase);
    if (touched == touched_.end() || !touched->second.count(key)) return record;
  }
  std::lock_guard lock(database_);
  WriteQueued();
  TStatement head(db_, Cached("SELECT state, error FROM records WHERE phase=? AND key=?"));
  head.Bind(1, phase).Bind(2, key);
  if (head.Step()) {
    record.State = static_cast<TVelRecordState>(head.Int(0));
    record.Error = head.Text(1);
  }
  TStatement steps(
      db_, Cached("SELECT step, state, result, value, doubt FROM steps WHERE phase=? AND key=?"));
  steps.Bind(1, phase).Bind(2, key);
  while (steps.Step()) {
    TVelJournalStep& step = record.Steps[steps.Text(0)];
    // Any stored state other than 2 reads as Pending.
    step.State = steps.Int(1) == kDone ? TVelStepState::Done : TVelStepState::Pending;
    step.Result = steps.Int(2);
    step.Value = steps.Text(3);
    step.Doubt = steps.Int(4) != 0;
  }
  return record;
}

void TVelJournal::BeginStep(const std::string& phase, int64_t key, const std::string& step,
                            bool doubt) {
  MarkStep(StepMark(TVelMarkState::Pending, phase, key, step, doubt));
}

void TVelJournal::EndStep(const std::string& phase, int64_t key, const std::string& step,
                          int64_t result, const std::string& value, bool doubt) {
  TVelStepMark mark = StepMark(TVelMarkState::Done, phase, key, step, doubt);
  mark.Result = result;
  mark.Value = value;
  MarkStep(std::move(mark));
}

void TVelJournal::DropStep(const std::string& phase, int64_t key, const std::string& step) {
  MarkStep(StepMark(TVelMarkState::Dropped, phase, key, step, false));
}

void TVelJournal::EndRecord(const std::string& phase, int64_t key, const std::string& name,
                            bool succeeded, const std::string& error) {
  TMark mark;
  mark.Step.Phase = phase;
  mark.Step.Key = key;
  // A record end takes no marks-file slot; it reaches the database only when the queue is next
  // committed.
  mark.Record = TRecordEnd{name, succeeded, error};
  Queue(std::move(mark));
}

std::vector<TVelJournalFailure> TVelJournal::Failures(const std::string& phase,
                                                      bool earlierOnly) const {
  TakeLeftMarks();
  std::lock_guard lock(database_);
  WriteQueued();
  std::vector<TVelJournalFailure> failures;
  TStatement select(db_,
                    "SELECT key, name, error FROM records WHERE phase=? AND state=? AND run<>? "
                    "ORDER BY key");
  select.Bind(1, phase)
      .Bind(2, static_cast<int64_t>(TVelRecordState::Failed))
      .Bind(3, earlierOnly ? run_ : int64_t{-1});
  while (select.Step())
    failures.push_back(TVelJournalFailure{select.Int(0), select.Text(1), select.Text(2)});
  return failures;
}

std::string DefaultJournalFile(const std::string& sourceHost, int32_t sourcePort,
                               const std::string& sourceDatabase, const std::string& targetHost,
                               int32_t targetPort) {
  std::string base;
  // XDG_STATE_HOME counts only when it is an absolute path; otherwise HOME/.local/state is used,
  // and the temp folder when HOME is unset.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/state";
  } else {
    base = GetTempFolder();
  }
  if (base.back() != '/') base.push_back('/');
  // Only characters that are safe in any file name; the rest becomes "_".
  const auto part = [](const std::string& text) {
    std::string out;
    for (const char c : text)
      out.push_back((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '-'
                        ? c
                        : '_');
    return out;
  };
  // Example: source "db.local", port 1433, database "Tickets DB", target "srv", port 443 gives
  // "tickora-converter/db.local_1433_Tickets_DB--srv_443.journal".
  return base + "tickora-converter/" + part(sourceHost) + "_" + std::to_string(sourcePort) + "_" +
         part(sourceDatabase) + "--" + part(targetHost) + "_" + std::to_string(targetPort) +
         ".journal";
}

std::string SetJournalAside(const std::string& fileName) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
  std::string target = fileName + "." + stamp;
  // An existing name gets "-2", "-3" and so on after the stamp until the name is free.
  for (int n = 2; std::filesystem::exists(target); ++n)
    target = fileName + "." + stamp + "-" + std::to_string(n);
  // A file that another run holds is not moved from under it.
  const int fd = LockFile(fileName);
  std::error_code error;
  std::filesystem::rename(fileName, target, error);
  if (!error) {
    // The write-ahead log belongs to the file it was written for.
    for (const char* suffix : {"-wal", "-shm", "-marks"})
      if (std::filesystem::exists(fileName + suffix))
        std::filesystem::rename(fileName + suffix, target + suffix, error);
  }
  ::close(fd);
  // error holds the failure of the main rename, or else of the last side file renamed.
  if (error)
    throw EVelJournalError("Cannot move the journal " + QuotedFileName(fileName) +
                           " aside: " + error.message());
  return target;
}

std::vector<TVelIdentityDifference> IdentityDifferences(const TVelJournalIdentity& recorded,
                                                        const TVelJournalIdentity& now) {
  std::vector<TVelIdentityDifference> differences;
  const auto compare = [&](const char* what, const std::string& a, const std::string& b,
                           bool confirmable = false) {
    // Only a different certificate is flagged confirmable; every other difference is not.
    if (a != b) differences.push_back({what, a, b, confirmable});
  };
  const auto endpoint = [](const std::string& host, int32_t port) {
    return host + ":" + std::to_string(port);
  };
  compare("source server", endpoint(recorded.SourceHost, recorded.SourcePort),
          endpoint(now.SourceHost, now.SourcePort));
  compare("source database", recorded.SourceDatabase, now.SourceDatabase);
  compare("source schema version", recorded.SourceVersion, now.SourceVersion);
  compare("target server", endpoint(recorded.TargetHost, recorded.TargetPort),
          endpoint(now.TargetHost, now.TargetPort));
  compare("target installation", recorded.TargetName, now.TargetName);
  compare("options", recorded.Options, now.Options);
  compare("target certificate", recorded.TargetFingerprint, now.TargetFingerprint, true);
  return differences;
}

std::string JournalOptions(bool labelsAsTopics, bool users, bool accounts, bool textBlocks,
                           bool signatures) {
  const auto flag = [](bool on) { return on ? "1" : "0"; };
  // Example: topics, users on, the rest off gives "labels=topics users=1 accounts=0 textblocks=0
  // signatures=0". IdentityDifferences compares this text as a whole, so a changed form makes
  // older journals differ on "options".
  return std::string("labels=") + (labelsAsTopics ? "topics" : "groups") + " users=" + flag(users) +
         " accounts=" + flag(accounts) + " textblocks=" + flag(textBlocks) +
         " signatures=" + flag(signatures);
}

void TVelJournal::SetTargetFingerprint(const std::string& fingerprint) {
  std::lock_guard lock(database_);
  WriteQueued();
  // Updates only the row that Create inserted; queued marks are committed first, as in every
  // direct write.
  TStatement update(db_, "UPDATE meta SET value=? WHERE name='target.fingerprint'");
  update.Bind(1, fingerprint).Step();
}
