// The ticket phase against the real simulators: every entry of every ticket as one item, compared
// field by field with the source read from the SQLite file, the attachments with the decrypted
// stored files, and the ticket phase under refused records, dropped connections, a lost server
// and a stop.
#include "convert_fixture.h"

#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

#include <openssl/evp.h>

#include <cmath>
#include <sstream>

#include "rpc/client/vel_aes256.h"
#include "rpc/client/vel_aeskeys.h"
#include "text/vel_datetime.h"

namespace {

using Row = std::vector<SqliteFile::Cell>;

constexpr int kEmail = 0, kCall = 4, kNote = 7;
constexpr int kOpen = 0, kNew = 1, kQuestion = 2, kAnswer = 3, kDone = 4;
constexpr int64_t kRead = 1 << 0, kDeleted = 1 << 1, kProtocol = 1 << 11, kUseHtml = 1 << 13;
const char* const kAesError = "Error decrypting AES data";

int64_t Int(const SqliteFile::Cell& cell) {
  return cell.Null || cell.Bytes.empty() ? 0 : std::stoll(cell.Bytes);
}

// A nested member by path, or null.
const json& At(const json& record, std::initializer_list<const char*> path) {
  static const json none;
  const json* j = &record;
  for (const char* name : path) {
    if (!j->is_object() || !j->contains(name)) return none;
    j = &(*j)[name];
  }
  return *j;
}

std::vector<std::string> AddressTexts(const json& list) {
  std::vector<std::string> texts;
  if (list.is_array())
    for (const auto& a : list)
      texts.push_back(Text(a, "Text"));
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string BinaryOf(const json& value) {
  return value.is_string() ? Base64Decode(value.get<std::string>()) : std::string();
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// The date column as the server's JSON has it: Unix seconds of the day count, none for NULL.
int64_t DumpSeconds(const SqliteFile::Cell& cell) {
  if (cell.Null) return 0;
  TDateTimeParts p;
  std::sscanf(cell.Bytes.c_str(), "%d-%d-%d %d:%d:%d.%d", &p.Year, &p.Month, &p.Day, &p.Hour,
              &p.Minute, &p.Second, &p.MilliSecond);
  const double value = EncodeDateTime(p).Value;
  return value == 0.0 ? 0 : static_cast<int64_t>(std::nearbyint((value - 25569.0) * 86400.0));
}

void ExpectDate(const json& record, const char* field, const SqliteFile::Cell& source) {
  // The source server keeps 1/300 s: a second may round either way.
  EXPECT_LE(std::llabs(Num(record, field) - DumpSeconds(source)), 1)
      << field << " " << source.Bytes << " null " << source.Null;
}

bool ValidTaskNumber(const std::string& number) {
  static const std::regex form("T-([0-9A-Z]{10})-([0-9]{2})");
  std::smatch m;
  if (!std::regex_match(number, m, form)) return false;
  int sum = 0;
  for (const char c : m[1].str())
    sum += c <= '9' ? c - '0' : c - 'A' + 10;
  return std::stoi(m[2]) == sum % 100;
}

// The uploaded name of a stored file: the type as extension, no folder parts, no characters a
// file name must not hold, and a name of its own where nothing usable is left.
std::string UploadName(std::string name, const std::string& type, int64_t key) {
  const std::string extension = type.empty() ? "" : "." + type;
  if (name.size() < extension.size() ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
    name += extension;
  std::string clean;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      clean += '-';
    } else if (static_cast<unsigned char>(c) >= 0x20 && !std::strchr("\"*:<>?|", c)) {
      clean += c;
    }
  }
  if (clean.empty() || clean == "." || clean == ".." || clean == extension)
    clean = "Attachment " + std::to_string(key) + extension;
  return clean;
}

struct Attachment {
  std::string Name;
  std::string Sha256;
  bool operator<(const Attachment& o) const {
    return std::tie(Name, Sha256) < std::tie(o.Name, o.Sha256);
  }
  bool operator==(const Attachment& o) const = default;
  friend void PrintTo(const Attachment& a, std::ostream* os) { *os << a.Name << " " << a.Sha256; }
};

// What the ticket phase made of a run, by item ID.
struct Items {
  std::vector<json> Records;
  std::vector<int64_t> LockedBy;
  std::map<int64_t, std::vector<Attachment>> Attachments;

  explicit Items(const json& dump) {
    if (dump["libraries"].contains("Items"))
      for (const auto& object : dump["libraries"]["Items"]) {
        Records.push_back(object["record"]);
        LockedBy.push_back(object["lockedBy"].get<int64_t>());
      }
    for (const auto& a : dump["attachments"])
      Attachments[a["item"].get<int64_t>()].push_back(
          {a["name"].get<std::string>(), a["sha256"].get<std::string>()});
    for (auto& [id, list] : Attachments)
      std::sort(list.begin(), list.end());
  }
  // The items carrying a task number.
  std::vector<size_t> OfNumber(const std::string& number) const {
    std::vector<size_t> found;
    for (size_t i = 0; i < Records.size(); ++i)
      if (Text(Records[i], "Number") == number) found.push_back(i);
    return found;
  }
};

class ConvertTickets : public ConvertFixture {
 protected:
  static void SetUpTestSuite() {
    StartSource("convert_tickets", 40);
    cipher_ = new TVelAes256(DefaultAesSecrets().Password, DefaultAesSecrets().Salt);
  }
  static void TearDownTestSuite() {
    delete cipher_;
    cipher_ = nullptr;
    StopSource();
  }

  static std::vector<int64_t> Tickets() {
    std::vector<int64_t> tickets;
    for (const auto& row : source_->Rows("SELECT kTicket FROM tTicket ORDER BY kTicket"))
      tickets.push_back(Int(row[0]));
    return tickets;
  }

  // The number of entries of a ticket (messages, notes and calls).
  static int64_t EntryCount(int64_t ticket) {
    const std::string t = std::to_string(ticket);
    return source_->Number("SELECT (SELECT COUNT(*) FROM tNachricht WHERE kTicket=" + t +
                           ") + (SELECT COUNT(*) FROM tNotiz WHERE kTicket=" + t +
                           ") + (SELECT COUNT(*) FROM tTelefonat WHERE kTicket=" + t + ")");
  }

  // The decrypted stored file; false when the ciphertext is corrupt.
  static bool Decrypt(const SqliteFile::Cell& file, std::string& plain) {
    std::istringstream in(file.Bytes);
    std::ostringstream out;
    try {
      cipher_->DecryptStream(in, out);
    } catch (const EVelAesError&) {
      return false;
    }
    plain = out.str();
    return true;
  }

  // The HTML body of a row's kFile_HtmlInhalt as the server gets it; false when there is none.
  static bool HtmlBody(int64_t file, std::string& body) {
    if (file <= 0) return false;
    const auto rows =
        source_->Rows("SELECT cFileType, bFile FROM tFile WHERE kFile=" + std::to_string(file) +
                      " AND lower(cFileType) IN ('html', 'htm')");
    if (rows.size() != 1) return false;
    std::string plain;
    if (!Decrypt(rows[0][1], plain)) return false;
    std::u16string text(plain.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(plain[2 * i]) |
                                      static_cast<unsigned char>(plain[2 * i + 1]) << 8);
    body = Utf16ToCp1252(text);
    return true;
  }

  // The attachments an entry's item must carry; false when one of them cannot be decrypted.
  static bool ExpectedAttachments(const std::string& table, const std::string& keyColumn,
                                  int64_t key, std::vector<Attachment>& attachments) {
    const auto rows = source_->Rows(
        "SELECT f.kFile, f.cFileName, f.cFileType, f.nFileSizeKB, f.bFile FROM " + table +
        " a JOIN tFile f ON f.kFile=a.kAnhang WHERE a." + keyColumn + "=" + std::to_string(key));
    for (const auto& row : rows) {
      if (Int(row[3]) > 1073741824) continue;
      std::string plain;
      if (!Decrypt(row[4], plain)) return false;
      attachments.push_back(
          {AsSent(UploadName(row[1].Bytes, row[2].Bytes, Int(row[0]))), Sha256Hex(plain)});
    }
    std::sort(attachments.begin(), attachments.end());
    return true;
  }

  // Source user keys to the server's user IDs, for a run in which every agent was created.
  static std::map<int64_t, int64_t> UserIds(const json& dump) {
    std::map<int64_t, int64_t> ids;
    const auto agents =
        source_->Rows("SELECT kBenutzer FROM tBenutzer WHERE nType=0 ORDER BY kBenutzer");
    const auto users = Records(dump, "Users");
    EXPECT_EQ(users.size(), agents.size() + 1);
    for (size_t i = 0; i < agents.size() && i + 1 < users.size(); ++i)
      ids[Int(agents[i][0])] = Num(users[i + 1], "ID");
    return ids;
  }

  // The places (group, topic) a ticket's items may go to: the first label row decides, and rows
  // of the same parent key come in no defined order.
  static std::set<std::pair<int64_t, int64_t>> Places(const json& dump, bool topics,
                                                      int64_t ticket) {
    const auto labelRows = source_->Rows(
        "SELECT l.kLabel FROM tLabel l LEFT JOIN tVaterLabelLabel v ON l.kLabel = v.kLabel WHERE "
        "l.nTyp=5 ORDER BY l.kLabel DESC");
    const auto created = Records(dump, topics ? "Topics" : "Groups");
    const int64_t importGroup = Num(Records(dump, "Groups").at(0), "ID");
    std::map<int64_t, std::set<int64_t>> idsOfLabel;
    for (size_t i = 0; i < labelRows.size() && i + 1 < created.size(); ++i)
      idsOfLabel[Int(labelRows[i][0])].insert(Num(created[i + 1], "ID"));

    const auto rows = source_->Rows(
        "SELECT tl.kLabel, v.kVater FROM tTicketLabel tl LEFT JOIN tVaterLabelLabel v ON "
        "tl.kLabel = v.kLabel WHERE tl.kTicket=" +
        std::to_string(ticket) + " ORDER BY v.kVater DESC");
    std::set<std::pair<int64_t, int64_t>> places;
    if (rows.empty()) return {{importGroup, 0}};
    for (const auto& row : rows) {
      if (row[1].Null != rows[0][1].Null || row[1].Bytes != rows[0][1].Bytes) continue;
      const auto it = idsOfLabel.find(Int(row[0]));
      if (it == idsOfLabel.end()) {
        places.insert({importGroup, 0});
        continue;
      }
      for (const int64_t id : it->second)
        places.insert(topics ? std::pair{importGroup, id} : std::pair{id, int64_t{0}});
    }
    return places;
  }

  // Compares every item of the run with the entries of the source, ticket by ticket, and
  // returns the tickets that must have failed (a file that cannot be decrypted).
  static std::set<int64_t> CompareItems(const Outcome& run, bool topics) {
    const Items items(run.Dump);
    const auto users = UserIds(run.Dump);
    const auto mapped = [&](const SqliteFile::Cell& key) -> int64_t {
      const auto it = key.Null ? users.end() : users.find(Int(key));
      return it == users.end() ? 0 : it->second;
    };
    std::set<int64_t> failing;
    std::set<std::string> numbers;
    size_t next = 0;
    for (const int64_t ticket : Tickets()) {
      SCOPED_TRACE("ticket " + std::to_string(ticket));
      const std::string t = std::to_string(ticket);
      const Row row = source_->Rows(
          "SELECT kStatus, nBenutzererstellt, nPrioritaet, dWiedervorlage, nIstInPapierkorb, "
          "kBenutzer_Bearbeiter FROM tTicket WHERE kTicket=" +
          t)[0];
      const auto places = Places(run.Dump, topics, ticket);
      std::string number;
      bool failed = false;
      // Checks the next item against one entry and returns it.
      const auto item = [&](int kind, const std::string& table, const std::string& keyColumn,
                            int64_t key) -> const json* {
        if (next >= items.Records.size()) {
          ADD_FAILURE() << "no item for " << table << " " << key;
          return nullptr;
        }
        const json& r = items.Records[next];
        EXPECT_EQ(items.LockedBy[next], 0);
        ++next;
        EXPECT_EQ(Num(r, "Kind"), kind);
        if (number.empty()) {
          number = Text(r, "Number");
          EXPECT_TRUE(ValidTaskNumber(number)) << number;
          EXPECT_TRUE(numbers.insert(number).second) << "number drawn twice: " << number;
        }
        EXPECT_EQ(Text(r, "Number"), number);
        EXPECT_TRUE(places.count({Num(r, "GroupRef"), Num(r, "TopicRef")}))
            << Num(r, "GroupRef") << "/" << Num(r, "TopicRef");
        const json& protocol = r["Protocol"];
        EXPECT_TRUE(protocol.is_array() && protocol.size() == 1);
        if (protocol.is_array() && !protocol.empty()) {
          EXPECT_EQ(Num(protocol[0], "UserRef"), 1);
        }
        std::vector<Attachment> attachments;
        if (!ExpectedAttachments(table, keyColumn, key, attachments)) {
          failed = true;
          attachments.clear();  // the corrupt file ends the upload; the sample has it alone
        }
        const auto it = items.Attachments.find(Num(r, "ID"));
        EXPECT_EQ(it == items.Attachments.end() ? std::vector<Attachment>{} : it->second,
                  attachments);
        return &r;
      };
      const auto remark = [](const json& r) {
        const json& protocol = r["Protocol"];
        return protocol.is_array() && !protocol.empty() ? Text(protocol[0], "Text") : "";
      };
      const int64_t trash = Int(row[4]) ? kDeleted : 0;

      for (const auto& m :
           source_->Rows("SELECT kNachricht, nRichtung, dEmpfangen, cBeschreibung, cInhalt, "
                         "kFile_HtmlInhalt FROM tNachricht WHERE kTicket=" +
                         t + " ORDER BY kNachricht")) {
        if (failed) break;
        const json* r = item(kEmail, "tNachrichtenanhang", "kNachricht", Int(m[0]));
        if (!r) return failing;
        const bool toAgent = Int(m[1]) == 0;
        const int expectedState = toAgent && Int(row[0]) != 3 ? kOpen
                                  : toAgent                   ? (Int(row[1]) ? kDone : kQuestion)
                                  : Int(row[1])               ? kNew
                                                              : kAnswer;
        EXPECT_EQ(Num(*r, "State"), expectedState);
        std::string body = Utf8ToCp1252(m[4].Bytes);
        const bool html = HtmlBody(Int(m[5]), body);
        EXPECT_EQ(Num(*r, "Flags"),
                  (expectedState == kOpen ? 0 : kRead) | trash | kProtocol | (html ? kUseHtml : 0));
        const int64_t priority = Int(row[2]);
        EXPECT_EQ(Num(*r, "Priority"), priority == 1 ? 1 : priority == 3 ? 3 : 2);
        ExpectDate(*r, "StartDate", m[2]);
        ExpectDate(*r, "EndDate", m[2]);
        ExpectDate(*r, "Remind", row[3]);
        EXPECT_EQ(Num(*r, "UserRef"), mapped(row[5]));
        EXPECT_EQ(Text(*r, "Subject"), AsSent(m[3].Bytes));
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Email", "EditorData"})), body);
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Email", "ViewData"})), body);
        EXPECT_EQ(remark(*r), "Diese Nachricht wurde aus dem ZRK Tickora importiert.");

        std::vector<int64_t> readers;
        for (const auto& reader : source_->Rows(
                 "SELECT kBenutzer FROM tAgentAngeseheneTickets WHERE kNachricht=" + m[0].Bytes))
          if (const int64_t id = mapped(reader[0])) readers.push_back(id);
        auto readUsers = Ints(*r, "ReadUsers");
        std::sort(readers.begin(), readers.end());
        std::sort(readUsers.begin(), readUsers.end());
        EXPECT_EQ(readUsers, readers);

        std::vector<std::string> byType[5];
        for (const auto& a : source_->Rows(
                 "SELECT c.cAdresse, t.nAntwortTyp FROM tAntwortkanal c JOIN tNachrichtTyp t ON "
                 "c.kAntwortkanal = t.kAntwortKanal WHERE t.kNachricht=" +
                 m[0].Bytes + " AND c.nTyp=1"))
          if (Int(a[1]) >= 1 && Int(a[1]) <= 4) byType[Int(a[1])].push_back(AsSent(a[0].Bytes));
        for (auto& list : byType)
          std::sort(list.begin(), list.end());
        EXPECT_EQ(AddressTexts(At(*r, {"Recipients"})), byType[1]);
        EXPECT_EQ(AddressTexts(At(*r, {"Properties", "Email", "CC"})), byType[2]);
        EXPECT_EQ(AddressTexts(At(*r, {"Properties", "Email", "BCC"})), byType[3]);
        const std::string from = Text(At(*r, {"From"}), "Text");
        if (byType[4].empty()) {
          EXPECT_EQ(from, "");
        } else {
          EXPECT_TRUE(std::count(byType[4].begin(), byType[4].end(), from)) << from;
        }
      }

      for (const auto& n : source_->Rows(
               "SELECT kNotiz, kBenutzer, dErstellung, cBeschreibung, kFile_HtmlInhalt FROM "
               "tNotiz WHERE kTicket=" +
               t + " ORDER BY kNotiz")) {
        if (failed) break;
        const json* r = item(kNote, "tNotizAnhang", "kNotiz", Int(n[0]));
        if (!r) return failing;
        std::string body = Utf8ToCp1252(n[3].Bytes);
        const bool html = HtmlBody(Int(n[4]), body);
        EXPECT_EQ(Num(*r, "State"), kNew);
        EXPECT_EQ(Num(*r, "Flags"), trash | kProtocol | (html ? kUseHtml : 0));
        EXPECT_EQ(Num(*r, "Priority"), 2);
        EXPECT_EQ(Num(*r, "Remind"), 0);
        ExpectDate(*r, "StartDate", n[2]);
        ExpectDate(*r, "EndDate", n[2]);
        EXPECT_EQ(Num(*r, "UserRef"), mapped(n[1]));
        EXPECT_EQ(Text(*r, "Subject"), "ZRK Ticket Notiz");
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Note", "EditorData"})), body);
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Note", "ViewData"})), body);
        EXPECT_TRUE(Ints(*r, "ReadUsers").empty());
        EXPECT_TRUE(AddressTexts(At(*r, {"Recipients"})).empty());
        EXPECT_EQ(remark(*r), "Diese Notiz wurde aus dem ZRK Tickora importiert.");
      }

      for (const auto& c :
           source_->Rows("SELECT kTelefonat, nRichtung, cTelefonnummer, kBenutzer, dErstellung, "
                         "kFile_HtmlInhalt FROM tTelefonat WHERE kTicket=" +
                         t + " ORDER BY kTelefonat")) {
        if (failed) break;
        const json* r = item(kCall, "tTelefonatAnhang", "kTelefonat", Int(c[0]));
        if (!r) return failing;
        std::string body;
        const bool html = HtmlBody(Int(c[5]), body);
        const bool outgoing = Int(c[1]) != 0;
        EXPECT_EQ(Num(*r, "State"), outgoing ? kNew : kOpen);
        EXPECT_EQ(Num(*r, "Flags"), trash | kProtocol | (html ? kUseHtml : 0));
        EXPECT_EQ(Num(*r, "Priority"), 2);
        ExpectDate(*r, "StartDate", c[4]);
        ExpectDate(*r, "EndDate", c[4]);
        EXPECT_EQ(Num(*r, "UserRef"), mapped(c[3]));
        EXPECT_EQ(Text(*r, "Subject"), "ZRK Ticket Telefonnotiz");
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Call", "EditorData"})), body);
        EXPECT_EQ(BinaryOf(At(*r, {"Properties", "Call", "ViewData"})), body);
        const std::string phone = AsSent(c[2].Bytes);
        EXPECT_EQ(AddressTexts(At(*r, {"Recipients"})),
                  outgoing ? std::vector<std::string>{phone} : std::vector<std::string>{});
        EXPECT_EQ(Text(At(*r, {"From"}), "Text"), outgoing ? "" : phone);
        EXPECT_EQ(remark(*r), "Diese Telefonnotiz wurde aus dem ZRK Tickora importiert.");
      }
      if (failed) failing.insert(ticket);
    }
    EXPECT_EQ(next, items.Records.size()) << "items beyond the source's entries";
    return failing;
  }

  // The ticket phase's record lines.
  static std::vector<std::string> TicketLines(const Outcome& run) {
    for (const auto& [name, lines] : Phases(run.Log))
      if (name == "ticket") return lines;
    ADD_FAILURE() << "no ticket phase in the log";
    return {};
  }

  static std::string TicketLine(int64_t ticket) {
    return "Converting ticket id \"" + std::to_string(ticket) + "\".....";
  }

  static inline TVelAes256* cipher_ = nullptr;
};

class ConvertTicketsInMode : public ConvertTickets, public ::testing::WithParamInterface<bool> {};

TEST_P(ConvertTicketsInMode, EveryEntryBecomesOneItemLikeTheSource) {
  const bool topics = GetParam();
  const Outcome run = Migrate([&](TVelConvertThread& t) { t.OptionLabelsAsTopics = topics; });
  ASSERT_EQ(run.Error, "");
  const std::set<int64_t> failing = CompareItems(run, topics);
  // The sample's corrupt file fails its ticket, and only that one.
  EXPECT_EQ(failing, std::set<int64_t>{8});

  const auto lines = TicketLines(run);
  const auto tickets = Tickets();
  ASSERT_EQ(lines.size(), tickets.size());
  for (size_t i = 0; i < tickets.size(); ++i)
    EXPECT_EQ(lines[i], TicketLine(tickets[i]) + (failing.count(tickets[i])
                                                      ? std::string("with errors: ") + kAesError
                                                      : "successful"));
  const TVelPhaseStats& stats = run.Stats.back();
  EXPECT_EQ(stats.Name, "ticket");
  EXPECT_TRUE(stats.Completed);
  EXPECT_EQ(stats.Handled, static_cast<int32_t>(tickets.size()));
  EXPECT_EQ(stats.Failed, 1);

  // The place rule on the sample's label tickets: a sub-label wins over its root (10), a label
  // of another type leaves the ticket in the import group (11), a label with two parents (12).
  const Items items(run.Dump);
  const int64_t importGroup = Num(Records(run.Dump, "Groups").at(0), "ID");
  const auto placeOf = [&](int64_t ticket) {
    for (size_t i = 0; i < items.Records.size(); ++i) {
      const json& r = items.Records[i];
      if (Text(r, "Subject") == "Label " + std::to_string(ticket))
        return std::pair{Num(r, "GroupRef"), Num(r, "TopicRef")};
    }
    ADD_FAILURE() << "no item of ticket " << ticket;
    return std::pair<int64_t, int64_t>{};
  };
  const auto labelNamed = [&](const char* name) {
    for (const auto& record : Records(run.Dump, topics ? "Topics" : "Groups"))
      if (Text(record, "Name") == name) return Num(record, "ID");
    return int64_t{-1};
  };
  const int64_t angebote = labelNamed("Angebote");
  const std::pair<int64_t, int64_t> subLabel =
      topics ? std::pair{importGroup, angebote} : std::pair{angebote, int64_t{0}};
  EXPECT_EQ(placeOf(10), subLabel);
  EXPECT_EQ(placeOf(11), (std::pair{importGroup, int64_t{0}}));
  EXPECT_NE(placeOf(12), (std::pair{importGroup, int64_t{0}}));

  // Attachment names that clean to nothing or to a folder's name get one of their own.
  std::set<std::string> names;
  for (const auto& a : run.Dump["attachments"])
    names.insert(a["name"].get<std::string>());
  EXPECT_TRUE(names.count("Bericht 03-2024 Teil 1-Anhang.pdf"));
  EXPECT_TRUE(names.count("Rechnung.pdf"));
  for (const auto& file : source_->Rows("SELECT kFile FROM tFile WHERE cFileType='' AND "
                                        "cFileName IN ('', '.', '..', ':*?')"))
    EXPECT_TRUE(names.count("Attachment " + file[0].Bytes)) << file[0].Bytes;
  // The size limit compares the stored kilobytes: at the limit a file goes, above it not.
  EXPECT_TRUE(names.count("Größengrenze genau.bin"));
  EXPECT_FALSE(names.count("Größengrenze darüber.bin"));
  EXPECT_FALSE(names.count(""));
  EXPECT_FALSE(names.count("."));
  EXPECT_FALSE(names.count(".."));
}

INSTANTIATE_TEST_SUITE_P(LabelModes, ConvertTicketsInMode, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Topics" : "Groups"; });

// Records the server refuses fail their ticket alone; the later entries of that ticket are not
// created, every other ticket is, and no item stays locked unless the unlock is refused.
struct RefusalCase {
  const char* Name;
  std::vector<std::string> SimArgs;
  // The tickets that fail with the refusal (ticket 8 fails with its corrupt file regardless).
  const char* FailingSql;
  bool ItemsStayLocked;
  // A subject no item may carry: the refused record, or a later entry of its ticket.
  const char* AbsentSubject = nullptr;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.Name;
}

class ConvertTicketsRefused : public ConvertTickets,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConvertTicketsRefused, FailOnlyTheirTicket) {
  const RefusalCase& c = GetParam();
  std::vector<std::string> args = c.SimArgs;
  args.insert(args.end(), {"--fail-message", "Nicht\r\nerlaubt"});
  const Outcome run = Migrate([](TVelConvertThread&) {}, args);
  ASSERT_EQ(run.Error, "");
  std::set<int64_t> failing;
  for (const auto& row : source_->Rows(c.FailingSql))
    failing.insert(Int(row[0]));
  ASSERT_FALSE(failing.empty());

  const auto lines = TicketLines(run);
  const auto tickets = Tickets();
  ASSERT_EQ(lines.size(), tickets.size());
  const Items items(run.Dump);
  int32_t failed = 0;
  for (size_t i = 0; i < tickets.size(); ++i) {
    const int64_t ticket = tickets[i];
    SCOPED_TRACE("ticket " + std::to_string(ticket));
    const std::string tail = ticket == 8             ? std::string("with errors: ") + kAesError
                             : failing.count(ticket) ? "with errors: Nicht erlaubt"
                                                     : "successful";
    EXPECT_EQ(lines[i], TicketLine(ticket) + tail);
    failed += tail != "successful";
  }
  EXPECT_EQ(run.Stats.back().Failed, failed);
  // Every item is unlocked unless the unlock was refused.
  for (size_t i = 0; i < items.Records.size(); ++i)
    EXPECT_EQ(items.LockedBy[i], c.ItemsStayLocked ? 1 : 0) << Text(items.Records[i], "Number");
  // The tickets that went through have all their items, the failed ones at most the entries
  // before the failure and the one it hit; items are created ticket by ticket, so the items of
  // one number follow each other.
  std::vector<size_t> groups;
  std::string last;
  for (const auto& r : items.Records) {
    if (groups.empty() || Text(r, "Number") != last) groups.push_back(0);
    last = Text(r, "Number");
    ++groups.back();
  }
  int64_t complete = 0, partial = 0;
  for (const int64_t ticket : tickets)
    (failing.count(ticket) || ticket == 8 ? partial : complete) += EntryCount(ticket);
  EXPECT_GE(static_cast<int64_t>(items.Records.size()), complete);
  EXPECT_LE(static_cast<int64_t>(items.Records.size()), complete + partial);
  size_t succeededWithEntries = 0;
  for (const int64_t ticket : tickets)
    succeededWithEntries += !failing.count(ticket) && ticket != 8 && EntryCount(ticket) > 0;
  EXPECT_GE(groups.size(), succeededWithEntries);
  if (c.AbsentSubject) {
    for (const auto& r : items.Records)
      EXPECT_NE(Text(r, "Subject"), c.AbsentSubject);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTicketsRefused,
    ::testing::Values(
        // A message subject: its ticket stops at that message.
        RefusalCase{"Subject",
                    {"--fail-record", "^Frage$"},
                    "SELECT DISTINCT kTicket FROM tNachricht WHERE cBeschreibung='Frage'",
                    false,
                    "Antwort"},
        // An attachment by its file name: the item is unlocked all the same.
        RefusalCase{"AttachmentName",
                    {"--fail-record", "^Rechnung\\.pdf$"},
                    "SELECT DISTINCT n.kTicket FROM tNachricht n JOIN tNachrichtenanhang a ON "
                    "a.kNachricht=n.kNachricht JOIN tFile f ON f.kFile=a.kAnhang WHERE "
                    "f.cFileName='Rechnung'",
                    false},
        // Every upload: each ticket with a stored attachment fails.
        RefusalCase{"Uploads",
                    {"--fail-method", "^ItemNewAttachment"},
                    "SELECT n.kTicket FROM tNachricht n JOIN tNachrichtenanhang a ON "
                    "a.kNachricht=n.kNachricht JOIN tFile f ON f.kFile=a.kAnhang UNION SELECT "
                    "n.kTicket FROM tNotiz n JOIN tNotizAnhang a ON a.kNotiz=n.kNotiz JOIN tFile "
                    "f ON f.kFile=a.kAnhang UNION SELECT c.kTicket FROM tTelefonat c JOIN "
                    "tTelefonatAnhang a ON a.kTelefonat=c.kTelefonat JOIN tFile f ON "
                    "f.kFile=a.kAnhang",
                    false},
        // Every unlock: each ticket with an entry fails at its first one, which stays locked.
        RefusalCase{"Unlock",
                    {"--fail-method", "^RpcItems\\.Unlock$"},
                    "SELECT kTicket FROM tNachricht UNION SELECT kTicket FROM tNotiz UNION "
                    "SELECT kTicket FROM tTelefonat",
                    true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Waits until the run shows the ticket's status.
void WaitForTicket(TVelConvertThread& t, int64_t ticket) {
  const std::string status = "Ticket id \"" + std::to_string(ticket) + "\"";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (t.GetStatus().find(status) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_NE(t.GetStatus().find(status), std::string::npos) << t.GetStatus();
}

TEST_F(ConvertTickets, AServerThatDropsConnectionsFailsOnlyTheTicketsItHits) {
  // Each connection is closed instead of answered after 100 requests: the phase's client opens a
  // new one for the next call, so the run goes on. The phases before are kept short so that the
  // drops fall into the ticket phase.
  const Outcome run = Migrate(
      [](TVelConvertThread& t) {
        t.OptionUsers = t.OptionAccounts = t.OptionSignatures = t.OptionTextBlocks = false;
      },
      {"--drop-after", "100"});
  ASSERT_EQ(run.Error, "");
  const auto lines = TicketLines(run);
  const auto tickets = Tickets();
  ASSERT_EQ(lines.size(), tickets.size());
  int dropped = 0;
  const Items items(run.Dump);
  for (size_t i = 0; i < tickets.size(); ++i) {
    const std::string head = TicketLine(tickets[i]);
    ASSERT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    const std::string tail = lines[i].substr(head.size());
    if (tail == "successful") continue;
    ASSERT_EQ(tail.rfind("with errors: ", 0), 0u) << lines[i];
    if (tickets[i] != 8 || tail != std::string("with errors: ") + kAesError) ++dropped;
  }
  EXPECT_GE(dropped, 1);
  EXPECT_LT(dropped, static_cast<int>(tickets.size()) / 2);
  EXPECT_TRUE(run.Stats.back().Completed);
}

TEST_F(ConvertTickets, AServerGoneInTheTicketPhaseFailsEveryLaterTicket) {
  const Outcome run = Migrate([](TVelConvertThread&) {}, {"--delay", "20"},
                              [&](TVelConvertThread& t) {
                                WaitForTicket(t, 15);
                                runningSim_->Stop();
                              });
  ASSERT_EQ(run.Error, "");
  const auto lines = TicketLines(run);
  const auto tickets = Tickets();
  ASSERT_EQ(lines.size(), tickets.size());
  // Every ticket after the one the server went away in fails with the transport's error; the
  // run ends normally.
  size_t firstFailed = 0;
  while (firstFailed < lines.size() &&
         (lines[firstFailed].find("successful") != std::string::npos || tickets[firstFailed] == 8))
    ++firstFailed;
  ASSERT_LT(firstFailed, lines.size());
  EXPECT_GE(tickets[firstFailed], 14);
  for (size_t i = firstFailed; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(TicketLine(tickets[i]) + "with errors: ", 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), TicketLine(tickets[i]).size() + 13) << "no message";
  }
  EXPECT_TRUE(run.Stats.back().Completed);
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
}

TEST_F(ConvertTickets, StopInTheTicketPhaseEndsAfterTheCurrentTicket) {
  const Outcome run = Migrate([](TVelConvertThread&) {}, {"--delay", "20"},
                              [&](TVelConvertThread& t) {
                                WaitForTicket(t, 7);
                                t.Terminate();
                              });
  ASSERT_EQ(run.Error, "");
  const auto lines = TicketLines(run);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_LT(lines.size(), Tickets().size());
  EXPECT_EQ(lines.back().rfind(TicketLine(static_cast<int64_t>(lines.size())), 0), 0u);
  ASSERT_GE(run.Log.size(), 3u);
  EXPECT_EQ(run.Log[run.Log.size() - 3], Banner("End ticket migration process"));
  EXPECT_EQ(run.Log[run.Log.size() - 2], "");
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // Nothing was left locked.
  for (const auto& object : run.Dump["libraries"]["Items"])
    EXPECT_EQ(object["lockedBy"], 0);
}

}  // namespace

#endif
