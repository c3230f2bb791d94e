/*
 * Writes a sample database in SQLite that uses SQL Server type names. WriteSampleDatabase creates
 * a ".part" file, switches off journaling, creates the schema, and in one transaction lets
 * Generator insert rows: first the fixed rows (users, labels, mail channels, text blocks,
 * signatures, reply channels), then one ticket per number. Ticket numbers 1 to 12 get hand-made
 * content and the rest get random content. Indexes are added before the commit, and then the file
 * is renamed into place. Every file's content is AES-encrypted into tFile, and every random draw
 * comes from one seeded splitmix64 sequence.
 */
#include "sample_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "support/vel_encrypt.h"

namespace {

// ---- SQLite --------------------------------------------------------------------------------

struct Blob {
  // Points at bytes without copying them. They are bound with SQLITE_STATIC, so they must live
  // until the Insert call returns. A nullptr binds NULL.
  const std::string* Bytes;
};
using Value = std::variant<std::nullptr_t, int64_t, std::string, Blob>;

// Owns one sqlite3 handle. Copying is deleted so that the handle is closed exactly once.
class Database {
 public:
  explicit Database(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
      // A failed open can still leave a handle that carries the error message. It is closed before
      // throwing; a null handle means SQLite could not allocate one.
      const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot create " + file + ": " + error);
    }
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements. The message SQLite allocates is freed before throwing, and the
  // SQL shown is cut to 200 characters.
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string text = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(text + " in: " + sql.substr(0, 200));
    }
  }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Insert {
 public:
  // Prepares a positional insert with one placeholder per column. For example, columns 3 gives
  // "INSERT INTO "t" VALUES (?,?,?)", so the values must come in the table's column order.
  Insert(Database& db, const std::string& table, int columns) : db_(db) {
    std::string sql = "INSERT INTO \"" + table + "\" VALUES (";
    for (int i = 0; i < columns; ++i)
      sql += i ? ",?" : "?";
    sql += ")";
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db.Handle())) + " in: " + sql);
  }
  ~Insert() { sqlite3_finalize(stmt_); }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;

  // Binds the values to placeholders starting at 1, then runs the statement. Placeholders given no
  // value stay NULL. A value beyond the column count makes the bind fail, and that throws.
  void operator()(std::initializer_list<Value> values) {
    int index = 1;
    for (const Value& v : values) {
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::nullptr_t>(v)) {
        rc = sqlite3_bind_null(stmt_, index);
      } else if (const auto* i = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        // Text is bound with SQLITE_TRANSIENT, which copies it, so temporary strings can be
        // passed.
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else {
        const std::string* bytes = std::get<Blob>(v).Bytes;
        // The blob is bound without copying. clear_bindings after the step replaces it with NULL,
        // so the caller's bytes are not touched after this call.
        rc = bytes ? sqlite3_bind_blob64(stmt_, index, bytes->data(), bytes->size(), SQLITE_STATIC)
                   : sqlite3_bind_null(stmt_, index);
      }
      if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_.Handle()));
      ++index;
    }
    if (sqlite3_step(stmt_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_.Handle()));
    // Reset and clear, so that the next call starts from a fresh statement with all placeholders
    // NULL.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Declared types as SQL Server has them; the simulator maps them to TDS types.
constexpr const char* kSchema = R"sql(
CREATE TABLE tversion (cVersion NVARCHAR(50));
CREATE TABLE tBenutzer (kBenutzer INT PRIMARY KEY, nType TINYINT, cLogin NVARCHAR(100),
  cName NVARCHAR(255));
CREATE TABLE tLabel (kLabel INT PRIMARY KEY, nTyp TINYINT, cName NVARCHAR(255));
CREATE TABLE tVaterLabelLabel (kLabel INT, kVater INT);
CREATE TABLE tEingangskanalEmail (kEingangskanalEmail INT PRIMARY KEY, nProtokoll TINYINT,
  cName NVARCHAR(255), cServeradresse NVARCHAR(255), cServerport NVARCHAR(10),
  cBenutzername NVARCHAR(255), cVerschluesselung NVARCHAR(10), nIntervall INT);
CREATE TABLE tAusgangskanalEmail (kAusgangskanalEmail INT PRIMARY KEY, nProtokoll TINYINT,
  cName NVARCHAR(255), cServeradresse NVARCHAR(255), cServerport NVARCHAR(10),
  cBenutzername NVARCHAR(255), cVerschluesselung NVARCHAR(10), cEmailAdresse NVARCHAR(255));
CREATE TABLE tAusgangskanalEmailBenutzerSignatur (kAusgangskanalEmailBenutzerSignatur INT PRIMARY KEY,
  kFile_HtmlInhalt INT);
CREATE TABLE tVordefinierteAntwort (kVordefinierteAntwort INT PRIMARY KEY, cName NVARCHAR(255),
  kFile_HtmlInhalt INT);
CREATE TABLE tTicket (kTicket INT PRIMARY KEY, kStatus INT, nBenutzererstellt BIT,
  nPrioritaet TINYINT, dWiedervorlage DATETIME, nIstInPapierkorb BIT, kBenutzer_Bearbeiter INT);
CREATE TABLE tTicketLabel (kTicket INT, kLabel INT);
CREATE TABLE tNachricht (kNachricht INT PRIMARY KEY, kTicket INT, nRichtung TINYINT,
  dEmpfangen DATETIME, cBeschreibung NVARCHAR(255), cInhalt "NVARCHAR(MAX)", kFile_HtmlInhalt INT);
CREATE TABLE tAgentAngeseheneTickets (kNachricht INT, kBenutzer INT);
CREATE TABLE tAntwortkanal (kAntwortkanal INT PRIMARY KEY, nTyp TINYINT, cAdresse NVARCHAR(255));
CREATE TABLE tNachrichtTyp (kNachricht INT, kAntwortKanal INT, nAntwortTyp TINYINT);
CREATE TABLE tNachrichtenanhang (kNachricht INT, kAnhang INT);
CREATE TABLE tNotiz (kNotiz INT PRIMARY KEY, kTicket INT, kBenutzer INT, dErstellung DATETIME,
  cBeschreibung "NVARCHAR(MAX)", kFile_HtmlInhalt INT);
CREATE TABLE tNotizAnhang (kNotiz INT, kAnhang INT);
CREATE TABLE tTelefonat (kTelefonat INT PRIMARY KEY, kTicket INT, nRichtung TINYINT,
  cTelefonnummer NVARCHAR(50), kBenutzer INT, dErstellung DATETIME, kFile_HtmlInhalt INT);
CREATE TABLE tTelefonatAnhang (kTelefonat INT, kAnhang INT);
CREATE TABLE tFile (kFile INT PRIMARY KEY, cFileType NVARCHAR(20), cFileName NVARCHAR(255),
  nFileSizeKB INT, bFile "VARBINARY(MAX)");
)sql";

// The lookups of the migration, so that large databases answer quickly.
constexpr const char* kIndexes = R"sql(
CREATE INDEX ixVaterLabel ON tVaterLabelLabel (kLabel);
CREATE INDEX ixTicketLabel ON tTicketLabel (kTicket);
CREATE INDEX ixNachrichtTicket ON tNachricht (kTicket);
CREATE INDEX ixAngesehen ON tAgentAngeseheneTickets (kNachricht);
CREATE INDEX ixNachrichtTyp ON tNachrichtTyp (kNachricht);
CREATE INDEX ixNachrichtenanhang ON tNachrichtenanhang (kNachricht);
CREATE INDEX ixNotizTicket ON tNotiz (kTicket);
CREATE INDEX ixNotizAnhang ON tNotizAnhang (kNotiz);
CREATE INDEX ixTelefonatTicket ON tTelefonat (kTicket);
CREATE INDEX ixTelefonatAnhang ON tTelefonatAnhang (kTelefonat);
)sql";

// ---- content -------------------------------------------------------------------------------

// splitmix64: the same seed gives the same database on every platform.
class Random {
 public:
  // The state is the seed itself. Each call to Next advances it and mixes the result.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns a value in [0, n), for example 0 to 3 for Below(4), and 0 when n is 0 or less.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Chance(0) is never true and Chance(100) is always true.
  bool Chance(int percent) { return Below(100) < percent; }
  // Each draw fills 8 bytes, lowest byte first, so the bytes do not depend on the platform's byte
  // order. For a size of 5, one draw is made and its top three bytes are dropped.
  std::string Bytes(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
      const uint64_t v = Next();
      for (size_t j = 0; j < 8 && i + j < size; ++j)
        out[i + j] = static_cast<char>(v >> (8 * j));
    }
    return out;
  }

 private:
  uint64_t state_;
};

// "YYYY-MM-DD HH:MM:SS.mmm" for a day count since 1970-01-01 (civil calendar).
std::string DateText(int64_t days, int64_t milliseconds) {
  // Worked example: days 0 becomes 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1,
  // month 1 and year 1970. The result for midnight is "1970-01-01 00:00:00.000".
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[160];  // room for any 64-bit field, though dates need 23
  // Hours are not wrapped at 24, so milliseconds must stay below one day for a valid time.
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(milliseconds / 3600000),
                static_cast<long long>(milliseconds / 60000 % 60),
                static_cast<long long>(milliseconds / 1000 % 60),
                static_cast<long long>(milliseconds % 1000));
  return text;
}

// Fixed date texts, used only by ticket 9, for the reminder, the messages, the note and the calls.
constexpr const char* kOddDates[] = {"1753-01-01 00:00:00.000", "9999-12-31 23:59:59.997",
                                     "1899-12-30 00:00:00.000", "1850-06-15 06:00:00.000",
                                     "1900-01-01 12:30:00.003"};

// Corrupt stores the ciphertext without its last byte. NullContent stores a NULL bFile and adds no
// bytes to the summary.
enum class FileKind { Normal, Corrupt, NullContent };

struct UserRow {
  int Key, Type;
  const char* Login;
  const char* Name;  // nullptr: NULL
};

// Users 5, 6 and 999 are never migrated (another type, or no row at all).
constexpr UserRow kUsers[] = {
    {1, 0, "admin", "Administrator"},   {2, 0, "mmueller", "Martina Müller"},
    {3, 0, "jschmidt", "Jörg Schmidt"}, {4, 0, "", "Ohne Login"},
    {5, 1, "kunde", "Kundenzugang"},    {6, 2, "system", nullptr},
    {7, 0, "bweiss", "Bärbel Weiß"},
};
// The random user draws pick from these lists. Every mapped user has a row of type 0, and 999 has
// no row at all.
constexpr int kMappedUsers[] = {1, 2, 3, 4, 7};
constexpr int kUnmappedUsers[] = {5, 6, 999};

// Prepares one Insert per table that tickets fill, once, and reuses it for every row. It numbers
// messages, notes, calls and files itself, and counts what it writes in summary_.
class Generator {
 public:
  // Preparing these statements needs the tables, so kSchema must have run before a Generator is
  // built.
  Generator(Database& db, const TSampleDbOptions& options)
      : db_(db),
        options_(options),
        random_(options.Seed),
        cipher_(DefaultAesSecrets().Password, DefaultAesSecrets().Salt),
        file_(db, "tFile", 5),
        ticket_(db, "tTicket", 7),
        ticketLabel_(db, "tTicketLabel", 2),
        message_(db, "tNachricht", 7),
        reader_(db, "tAgentAngeseheneTickets", 2),
        channel_(db, "tAntwortkanal", 3),
        messageType_(db, "tNachrichtTyp", 3),
        messageFile_(db, "tNachrichtenanhang", 2),
        note_(db, "tNotiz", 6),
        noteFile_(db, "tNotizAnhang", 2),
        call_(db, "tTelefonat", 7),
        callFile_(db, "tTelefonatAnhang", 2) {}

  // Example: with Tickets 5, only the special tickets 1 to 5 are written. From ticket 13 on, every
  // ticket is random.
  TSampleDbSummary Run() {
    Fixed();
    for (int t = 1; t <= options_.Tickets; ++t) {
      if (!SpecialTicket(t)) RandomTicket(t);
      ++summary_.Tickets;
    }
    return summary_;
  }

 private:
  // ---- rows shared by every database

  void Fixed() {
    // A temporary Insert, finalized at the end of this statement, because the table gets only one
    // row.
    Insert(db_, "tversion", 1)({options_.Version});
    Insert user(db_, "tBenutzer", 4);
    for (const auto& u : kUsers) {
      // A null Name is stored as NULL; Login is always text, and it is empty for user 4.
      user({int64_t{u.Key}, int64_t{u.Type}, std::string(u.Login),
            u.Name ? Value(std::string(u.Name)) : Value(nullptr)});
      ++summary_.Users;
    }

    // A three-level chain 3 -> 2 -> 1, label 5 with two parents, label 7 under a label of
    // another type, labels of other types.
    Insert label(db_, "tLabel", 3), parent(db_, "tVaterLabelLabel", 2);
    const struct {
      int Key, Type;
      const char* Name;
    } labels[] = {{1, 5, "Vertrieb"},     {2, 5, "Angebote"},   {3, 5, "Großkunden"},
                  {4, 5, "Support"},      {5, 5, "Eskalation"}, {6, 1, "Systemlabel"},
                  {7, 5, "Unter System"}, {8, 3, "Archiv"},     {9, 5, "Rückruf €"}};
    for (const auto& l : labels) {
      label({int64_t{l.Key}, int64_t{l.Type}, std::string(l.Name)});
      ++summary_.Labels;
    }
    // Pairs of child and parent: label 5 has parents 1 and 4, and labels 7 and 8 hang under label
    // 6, which is of type 1.
    for (const auto& [child, father] : {std::pair{2, 1}, {3, 2}, {5, 1}, {5, 4}, {7, 6}, {8, 6}})
      parent({int64_t{child}, int64_t{father}});

    Insert pop(db_, "tEingangskanalEmail", 8);
    const struct {
      int Key, Protocol;
      const char *Name, *Port, *Encryption;
      int Interval;  // -1: NULL
    } incoming[] = {{1, 1, "Support POP3", "110", "0", 5},
                    {2, 1, "Vertrieb POP3 STARTTLS", "110", "1", 1},
                    {3, 1, "Sicher POP3 SSL", "995", "2", 0},
                    {4, 1, "Alt POP3", "110", "3", -1},
                    {5, 2, "IMAP Postfach", "143", "1", 5},
                    {6, 1, "Ohne Verschlüsselung", " 110 ", nullptr, 10}};
    for (const auto& c : incoming) {
      // The port " 110 " keeps its spaces. A null Encryption or an Interval of -1 is stored as
      // NULL.
      pop({int64_t{c.Key}, int64_t{c.Protocol}, std::string(c.Name), std::string("pop.example.com"),
           std::string(c.Port), std::string("support"),
           c.Encryption ? Value(std::string(c.Encryption)) : Value(nullptr),
           c.Interval < 0 ? Value(nullptr) : Value(int64_t{c.Interval})});
    }
    Insert smtp(db_, "tAusgangskanalEmail", 8);
    const struct {
      int Key, Protocol;
      const char *Name, *Port, *Encryption, *Address;
    } outgoing[] = {{1, 3, "Support SMTP", "25", "0", "support@example.com"},
                    {2, 3, "SMTP STARTTLS", "587", "1", "vertrieb@example.com"},
                    {3, 3, "SMTP SSL", "465", "2", "grüße@example.com"},
                    {4, 3, "SMTP alt", "25", "3", "alt@example.com"},
                    {5, 4, "Exchange", "443", "2", "ex@example.com"},
                    {6, 3, "SMTP ohne Angaben", "25", nullptr, nullptr}};
    for (const auto& c : outgoing) {
      smtp({int64_t{c.Key}, int64_t{c.Protocol}, std::string(c.Name),
            std::string("smtp.example.com"), std::string(c.Port), std::string("mailer"),
            c.Encryption ? Value(std::string(c.Encryption)) : Value(nullptr),
            c.Address ? Value(std::string(c.Address)) : Value(nullptr)});
    }

    // Text blocks: HTML under each spelling of the type, a txt file, a missing file, none.
    Insert answer(db_, "tVordefinierteAntwort", 3);
    // HtmlFile writes the tFile row while the arguments are evaluated, before the answer row. Its
    // key becomes kFile_HtmlInhalt.
    answer({int64_t{1}, std::string("Begrüßung"),
            HtmlFile(u"<html><body><p>Sehr geehrte Damen und Herren,</p></body></html>", "html")});
    answer({int64_t{2}, std::string("Abschluss"),
            HtmlFile(u"<HTML><BODY><P>Mit freundlichen Grüßen</P></BODY></HTML>", "HTML")});
    answer({int64_t{3}, std::string("Kurzinfo"), HtmlFile(u"<p>Kurz &amp; bündig</p>", "htm")});
    answer({int64_t{4}, std::string("Nur Text"),
            File("Hinweis", "txt", vel_test::Utf16LeBytes(u"Nur Text, kein HTML"))});
    // Key 900000001 has no tFile row. Key -1 and NULL point at no file at all.
    answer({int64_t{5}, std::string("Fehlende Datei"), int64_t{900000001}});
    answer({int64_t{6}, std::string("Ohne Inhalt"), int64_t{-1}});
    answer({int64_t{7}, std::string("Leer"), nullptr});
    answer({int64_t{8}, std::string("Preise in €"),
            HtmlFile(u"<p>Preis: 5 € – Café (e\u0301) – 中文</p>", "html")});

    // Signatures 3 and 7 carry the same text.
    Insert signature(db_, "tAusgangskanalEmailBenutzerSignatur", 2);
    // The same text is written twice, as two tFile rows with different keys.
    const std::u16string same = u"<p>--<br>ZRK Support, Tel. 0800 123</p>";
    signature({int64_t{1}, HtmlFile(u"<p>Viele Grüße<br>Martina Müller</p>", "html")});
    signature({int64_t{2}, int64_t{900000002}});
    signature({int64_t{3}, HtmlFile(same, "html")});
    // "plain" is stored as raw bytes, not converted to UTF-16 like the HTML texts.
    signature({int64_t{4}, File("sig", "txt", "plain")});
    // A key of 0, and no row for signature 6.
    signature({int64_t{5}, int64_t{0}});
    signature({int64_t{7}, HtmlFile(same, "html")});

    // Reply channels: type 1 is e-mail; type 2 (telephone) is never read.
    const char* addresses[] = {"kunde@example.com",    "Jörg <j.schmidt@example.com>",
                               "cc@example.com",       "bcc@example.com",
                               "absender@example.com", "zweiter.absender@example.com",
                               "anders@example.com",   "info@example.com"};
    // The e-mail channels get keys 1 to 8, and channels_ becomes 8, so random reply rows draw only
    // these. The telephone channel 100 is used only by ticket 9.
    for (int i = 0; i < static_cast<int>(std::size(addresses)); ++i)
      channel_({int64_t{i + 1}, int64_t{1}, std::string(addresses[i])});
    channel_({int64_t{100}, int64_t{2}, std::string("+49 30 123456")});
    channels_ = static_cast<int>(std::size(addresses));
  }

  // ---- files

  // sizeKB < 0: the size of plain.
  Value File(const std::string& name, const std::string& type, const std::string& plain,
             FileKind kind = FileKind::Normal, int64_t sizeKB = -1) {
    // File keys count from 1 in the order files are written, shared by all tables.
    const int key = nextFile_++;
    std::string encrypted = vel_test::AesEncrypt(cipher_, plain);
    if (kind == FileKind::Corrupt) encrypted.pop_back();
    // The size is rounded up to whole KB: 0 bytes gives 0, 1 byte gives 1, 1024 bytes gives 1 and
    // 1025 bytes gives 2.
    const int64_t kb = sizeKB >= 0 ? sizeKB : static_cast<int64_t>((plain.size() + 1023) / 1024);
    file_({int64_t{key}, std::string(type), std::string(name), kb,
           Blob{kind == FileKind::NullContent ? nullptr : &encrypted}});
    ++summary_.Files;
    // Counts the ciphertext bytes actually stored, after the trim for Corrupt.
    summary_.FileBytes += kind == FileKind::NullContent ? 0 : encrypted.size();
    return int64_t{key};
  }

  // HTML is stored as UTF-16LE bytes under the name "inhalt", with the type text passed through
  // unchanged.
  Value HtmlFile(const std::u16string& html, const std::string& type) {
    return File("inhalt", type, vel_test::Utf16LeBytes(html));
  }

  // ---- entries

  std::string RandomDate() {
    const int64_t day = 16436 + random_.Below(3650);  // 2015 to 2024
    // Multiples of 10 ms are exact in the server's 1/300 s.
    const int64_t milliseconds = static_cast<int64_t>(random_.Below(8640000)) * 10;
    // The milliseconds run from 0 to 86399990, always below one day, so DateText's hours stay from
    // 0 to 23.
    return DateText(day, milliseconds);
  }
  // A date is drawn only when the row is not NULL, so the number of draws depends on the outcome
  // of the chance.
  Value MaybeDate(int nullPercent) {
    return random_.Chance(nullPercent) ? Value(nullptr) : Value(RandomDate());
  }
  int64_t MappedUser() { return kMappedUsers[random_.Below(std::size(kMappedUsers))]; }
  int64_t UnmappedUser() { return kUnmappedUsers[random_.Below(std::size(kUnmappedUsers))]; }

  // Columns are in schema order, and the bool values are stored as 0 and 1.
  void TicketRow(int t, int status, bool createdByUser, Value priority, Value reminder, bool trash,
                 Value agent) {
    ticket_({int64_t{t}, int64_t{status}, int64_t{createdByUser}, std::move(priority),
             std::move(reminder), int64_t{trash}, std::move(agent)});
  }

  int Message(int t, int direction, Value date, const std::string& subject, Value body,
              Value html) {
    // Message keys count from 1 across all tickets. The returned key links reply, reader and
    // attachment rows.
    const int key = ++messages_;
    message_({int64_t{key}, int64_t{t}, int64_t{direction}, std::move(date), subject,
              std::move(body), std::move(html)});
    ++summary_.Messages;
    return key;
  }
  int Note(int t, Value user, Value date, Value text, Value html) {
    const int key = ++notes_;
    note_({int64_t{key}, int64_t{t}, std::move(user), std::move(date), std::move(text),
           std::move(html)});
    ++summary_.Notes;
    return key;
  }
  int Call(int t, int direction, const std::string& number, Value user, Value date, Value html) {
    const int key = ++calls_;
    call_({int64_t{key}, int64_t{t}, int64_t{direction}, number, std::move(user), std::move(date),
           std::move(html)});
    ++summary_.Calls;
    return key;
  }
  // One tNachrichtTyp row, linking a message to a reply channel with a reply type.
  void Address(int message, int channel, int replyType) {
    messageType_({int64_t{message}, int64_t{channel}, int64_t{replyType}});
  }
  Value MessageHtml(int t, int n) {
    const std::u16string text = u"<html><body><p>Ticket " + Number16(t) + u", Nachricht " +
                                Number16(n) +
                                u": Grüße aus Köln – 5 € – e\u0301 – 中</p></body></html>";
    return HtmlFile(text, "html");
  }
  // Widens ASCII digits one char at a time into UTF-16.
  static std::u16string Number16(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  // Sizes spread evenly over the orders of magnitude from 8 bytes to 16 KiB.
  std::string RandomAttachment() {
    // bits runs from 3 to 13, and the size falls in [2^bits, 2^(bits+1)). For example, bits 3
    // gives 8 to 15 bytes and bits 13 gives 8192 to 16383.
    const int bits = 3 + random_.Below(11);
    const size_t size = (size_t{1} << bits) + static_cast<size_t>(random_.Below(1 << bits));
    return random_.Bytes(size);
  }
  Value Attachment(int t, int n) {
    static const char* types[] = {"pdf", "docx", "png", "txt", "zip"};
    const char* type = types[random_.Below(5)];
    return File("Anhang " + std::to_string(t) + "-" + std::to_string(n), type, RandomAttachment());
  }

  // Writes tickets 1 to 12 from fixed scenarios and returns true. Other numbers return false
  // without drawing, so Run writes a random ticket for them.
  bool SpecialTicket(int t) {
    switch (t) {
      case 1: {  // status 3, created by a user: directions 0 and 1
        TicketRow(t, 3, true, int64_t{1}, RandomDate(), false, int64_t{2});
        ticketLabel_({int64_t{t}, int64_t{1}});
        const int m = Message(t, 0, RandomDate(), "Anfrage Lieferung", std::string("Text 1"),
                              MessageHtml(t, 1));
        Address(m, 1, 1);
        Address(m, 5, 4);
        reader_({int64_t{m}, int64_t{2}});
        reader_({int64_t{m}, int64_t{5}});
        // HTML key 0: a reference with no file.
        Message(t, 1, RandomDate(), "Antwort: Lieferung", std::string("Text 2"), int64_t{0});
        return true;
      }
      case 2: {  // status 3, not created by a user
        TicketRow(t, 3, false, int64_t{2}, nullptr, false, int64_t{3});
        Message(t, 0, RandomDate(), "Frage", std::string("Wie geht das?"), int64_t{-1});
        Message(t, 1, RandomDate(), "Antwort", std::string("So."), nullptr);
        return true;
      }
      case 3: {  // another status: directions 0 and 2
        TicketRow(t, 1, true, int64_t{3}, RandomDate(), false, nullptr);
        Message(t, 0, RandomDate(), "Offen", std::string("offen"), nullptr);
        Message(t, 2, RandomDate(), "Neu", std::string("neu"), nullptr);
        return true;
      }
      case 4: {  // notes only, one without text, one with HTML
        TicketRow(t, 2, false, nullptr, nullptr, false, int64_t{1});
        Note(t, int64_t{1}, RandomDate(), nullptr, nullptr);
        Note(t, int64_t{5}, RandomDate(), std::string("Notiz mit Ümlaut"),
             HtmlFile(u"<p>Notiz <b>fett</b></p>", "html"));
        return true;
      }
      case 5:  // no entries at all
        // Agent 999 has no user row.
        TicketRow(t, 4, true, int64_t{2}, nullptr, false, int64_t{999});
        return true;
      case 6: {  // calls of both directions, in the trash
        TicketRow(t, 2, true, int64_t{2}, nullptr, true, int64_t{7});
        Call(t, 0, "+49 30 1234567", int64_t{2}, RandomDate(), nullptr);
        Call(t, 1, "0800 123", int64_t{999}, nullptr, HtmlFile(u"<p>Rückruf erbeten</p>", "html"));
        Note(t, nullptr, nullptr, std::string("Notiz ohne Benutzer und Datum"), int64_t{0});
        return true;
      }
      case 7: {  // attachments of every kind but the corrupt one
        TicketRow(t, 1, true, int64_t{2}, nullptr, false, int64_t{1});
        ticketLabel_({int64_t{t}, int64_t{3}});
        const int m = Message(t, 1, RandomDate(), "Dokumente", std::string("Anbei"), nullptr);
        const auto attach = [&](Value key) { messageFile_({int64_t{m}, std::move(key)}); };
        // The name holds a slash, a colon and a backslash.
        attach(File("Bericht 03/2024: Teil 1\\Anhang", "pdf", random_.Bytes(1000)));
        attach(File("Rechnung", "pdf", random_.Bytes(5)));
        attach(File("Rechnung", "pdf", random_.Bytes(7000)));
        attach(int64_t{900000003});  // no file row
        attach(File("leer", "txt", ""));
        attach(File("ohne Inhalt", "bin", "", FileKind::NullContent));
        attach(File("groß", "bin", random_.Bytes(3 * 1024 * 1024 + 17)));
        const int n = Note(t, int64_t{3}, RandomDate(), std::string("Notiz mit Anhang"), nullptr);
        // A 6 MiB attachment on a note.
        noteFile_({int64_t{n}, File("Foto äöü", "jpg", random_.Bytes(6 * 1024 * 1024))});
        // Names that clean to nothing or to a folder's name.
        for (const char* name : {"", ".", "..", ":*?"})
          noteFile_({int64_t{n}, File(name, "", random_.Bytes(64))});
        const int c = Call(t, 1, "030 999", int64_t{1}, RandomDate(), nullptr);
        callFile_({int64_t{c}, File("Gesprächsnotiz", "txt", "Kurz notiert.")});
        // Stored sizes at the limit of the migration and just above it.
        callFile_({int64_t{c}, File("Größengrenze genau", "bin", "klein", FileKind::Normal,
                                    int64_t{1073741824})});
        callFile_({int64_t{c}, File("Größengrenze darüber", "bin", "klein", FileKind::Normal,
                                    int64_t{1073741825})});
        return true;
      }
      case 8: {  // a file whose ciphertext is corrupt
        TicketRow(t, 1, false, int64_t{2}, nullptr, false, int64_t{2});
        const int m = Message(t, 0, RandomDate(), "Kaputt", std::string("x"), nullptr);
        messageFile_({int64_t{m}, File("defekt", "pdf", random_.Bytes(100), FileKind::Corrupt)});
        return true;
      }
      case 9: {  // odd and NULL dates, every reply type, readers mapped and unmapped
        TicketRow(t, 3, true, int64_t{3}, std::string(kOddDates[1]), false, int64_t{3});
        ticketLabel_({int64_t{t}, int64_t{3}});
        const int m = Message(t, 0, std::string(kOddDates[0]), "Alle Adressen",
                              std::string("Grüße € e\u0301 中"), MessageHtml(t, 1));
        // Reply types 1 to 5, each on the channel with the same number.
        for (int type = 1; type <= 5; ++type)
          Address(m, type, type);
        Address(m, 6, 4);    // a second sender: the later row wins
        Address(m, 100, 1);  // not an e-mail channel
        // Users 1 and 2 are mapped; 5, 6 and 999 are not.
        for (int user : {1, 2, 5, 6, 999})
          reader_({int64_t{m}, int64_t{user}});
        Message(t, 1, nullptr, "Ohne Datum", nullptr, nullptr);
        Note(t, int64_t{1}, std::string(kOddDates[3]), std::string("alt"), nullptr);
        Call(t, 0, "", int64_t{1}, std::string(kOddDates[2]), nullptr);
        Call(t, 1, "1", int64_t{1}, std::string(kOddDates[4]), nullptr);
        return true;
      }
      case 10:    // labels A and B (B's parent A)
      case 11:    // first label of another type
      case 12: {  // the label with two parents
        // The reminder is drawn in its own statement, before MappedUser, so the order of draws is
        // fixed.
        Value reminder = RandomDate();
        TicketRow(t, 2, true, int64_t{2}, std::move(reminder), false, MappedUser());
        // Ticket 10 gets labels 1 and 2, ticket 11 gets label 6, and ticket 12 gets label 5.
        const std::vector<int> labels = t == 10   ? std::vector<int>{1, 2}
                                        : t == 11 ? std::vector<int>{6}
                                                  : std::vector<int>{5};
        for (int l : labels)
          ticketLabel_({int64_t{t}, int64_t{l}});
        Message(t, 1, RandomDate(), "Label " + std::to_string(t), std::string("Text"), nullptr);
        return true;
      }
      default:
        return false;
    }
  }

  // Every draw is a statement of its own: the order of function arguments is unspecified.
  void RandomTicket(int t) {
    // Status runs from 1 to 4. A priority of 0 is stored as NULL below.
    const int status = 1 + random_.Below(4);
    const bool createdByUser = random_.Chance(50);
    const int priority = random_.Below(4);
    Value reminder = MaybeDate(70);
    const bool trash = random_.Chance(5);
    // agentKind 0 (10 %) gives NULL, 1 and 2 (20 %) give an unmapped user, and 3 to 9 (70 %) give
    // a mapped one.
    const int agentKind = random_.Below(10);
    Value agent = agentKind == 0   ? Value(nullptr)
                  : agentKind <= 2 ? Value(UnmappedUser())
                                   : Value(MappedUser());
    TicketRow(t, status, createdByUser, priority == 0 ? Value(nullptr) : Value(int64_t{priority}),
              std::move(reminder), trash, std::move(agent));
    // Writes zero to two label rows, with labels 1 to 9 drawn freely, so one ticket can get the
    // same label twice.
    for (int l = random_.Below(3); l > 0; --l)
      ticketLabel_({int64_t{t}, int64_t{1 + random_.Below(9)}});

    // One ticket in ten has no messages; the others get one to three.
    const int messages = random_.Chance(10) ? 0 : 1 + random_.Below(3);
    for (int n = 1; n <= messages; ++n) {
      const int direction = random_.Below(2);
      Value date = MaybeDate(5);
      // 40 % get an HTML file; the rest get key 0.
      Value html = random_.Chance(40) ? MessageHtml(t, n) : Value(int64_t{0});
      const int m = Message(
          t, direction, std::move(date),
          "Anfrage #" + std::to_string(t) + "-" + std::to_string(n) + ": Lieferung ärgerlich",
          std::string("Guten Tag,\r\ndie Lieferung fehlt. Grüße"), std::move(html));
      for (int r = random_.Below(3); r > 0; --r)
        reader_({int64_t{m}, random_.Chance(70) ? MappedUser() : UnmappedUser()});
      // First a row with reply type 4, then zero to two more rows with types 1 to 4, on channels
      // drawn from 1 to channels_.
      Address(m, 1 + random_.Below(channels_), 4);
      for (int a = random_.Below(3); a > 0; --a) {
        const int channel = 1 + random_.Below(channels_);
        Address(m, channel, 1 + random_.Below(4));
      }
      // One message in five gets one or two attachments, numbered 1 and 2 in their names.
      if (random_.Chance(20))
        for (int a = 1 + random_.Below(2); a > 0; --a)
          messageFile_({int64_t{m}, Attachment(t, a)});
    }
    if (random_.Chance(40)) {
      Value user = random_.Chance(80) ? Value(MappedUser()) : Value(nullptr);
      Value date = MaybeDate(5);
      const int n =
          Note(t, std::move(user), std::move(date), std::string("Interne Notiz"), int64_t{0});
      // Note attachments are numbered 9 and call attachments 8, for example "Anhang 42-9".
      if (random_.Chance(15)) noteFile_({int64_t{n}, Attachment(t, 9)});
    }
    if (random_.Chance(25)) {
      const int direction = random_.Below(2);
      Value user = MappedUser();
      Value date = MaybeDate(5);
      // Example: ticket 42 gets the number "+49 100042".
      const int c = Call(t, direction, "+49 " + std::to_string(100000 + t), std::move(user),
                         std::move(date), int64_t{0});
      if (random_.Chance(10)) callFile_({int64_t{c}, Attachment(t, 8)});
    }
  }

  Database& db_;
  const TSampleDbOptions& options_;
  Random random_;
  TVelAes256 cipher_;
  Insert file_, ticket_, ticketLabel_, message_, reader_, channel_, messageType_, messageFile_,
      note_, noteFile_, call_, callFile_;
  TSampleDbSummary summary_;
  int nextFile_ = 1;
  int messages_ = 0, notes_ = 0, calls_ = 0, channels_ = 0;
};

}  // namespace

// Removes the output and any leftover ".part" file, ignoring errors through ec, and then writes to
// the ".part" file. On any exception, the part file is removed and the error rethrown, so OutFile
// is then absent.
TSampleDbSummary WriteSampleDatabase(const TSampleDbOptions& options) {
  std::error_code ec;
  std::filesystem::remove(options.OutFile, ec);
  const std::string temporary = options.OutFile + ".part";
  std::filesystem::remove(temporary, ec);
  TSampleDbSummary summary;
  try {
    Database db(temporary);
    // Without a journal or syncing, the transaction below is for speed only. A failed run's file
    // is removed rather than recovered.
    db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=8192;");
    db.Exec(kSchema);
    // Every insert of the run falls into this one transaction.
    db.Exec("BEGIN");
    summary = Generator(db, options).Run();
    // The indexes are built after all rows are inserted, still inside the transaction.
    db.Exec(kIndexes);
    db.Exec("COMMIT");
  } catch (...) {
    std::filesystem::remove(temporary, ec);
    throw;
  }
  // The Database was closed at the end of the try block, so the file is complete before it takes
  // the final name.
  std::filesystem::rename(temporary, options.OutFile);
  return summary;
}
