// The migration engine against the real simulators: the phases before the tickets, the options
// and the failures that end a run.
#include "convert_fixture.h"

#if defined(MERIDAN_SIM_PATH) && defined(ZRK_SQLSERVER_SIM_PATH) && defined(ZRK_SAMPLE_DB_PATH)

namespace {

class ConvertPhases : public ConvertFixture {
 protected:
  static void SetUpTestSuite() { StartSource("convert_phases", 5); }
  static void TearDownTestSuite() { StopSource(); }
};

// Every option keeps its default, so this run shows the full phase order and the default label
// mode, which stores labels as topics.
TEST_F(ConvertPhases, TopicsModeCopiesUsersAccountsLabelsTextBlocksAndSignatures) {
  const Outcome run = Migrate([](TVelConvertThread&) {});
  ASSERT_EQ(run.Error, "");
  ASSERT_GE(run.Log.size(), 3u);
  // The log opens with the begin banner followed by one empty line, and closes with the end
  // banner.
  EXPECT_EQ(run.Log[0], Banner("Begin migration process"));
  EXPECT_EQ(run.Log[1], "");
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // Phases groups the record lines of the log under their phase names, in log order; the checks
  // below index them by position.
  const auto phases = Phases(run.Log);
  std::vector<std::string> names;
  for (const auto& p : phases)
    names.push_back(p.first);
  // These are seven phases in a fixed order; the ticket phase comes last even though its records
  // are not checked here.
  EXPECT_EQ(names, (std::vector<std::string>{"user account", "pop3 account", "smtp account",
                                             "label", "textblock", "signature", "ticket"}));
  // The size check guards the substr call: a line shorter than ten characters would make size() -
  // 10 wrap around and throw.
  for (const auto& p : phases)
    for (const auto& l : p.second)
      EXPECT_TRUE(l.size() > 10 && l.substr(l.size() - 10) == "successful") << l;

  // Profile and category, then every agent as an inactive user with a fresh 32-hex password.
  const auto profiles = Records(run.Dump, "Profiles");
  const auto categories = Records(run.Dump, "Categories");
  ASSERT_EQ(profiles.size(), 1u);
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(Text(profiles[0], "Name"), "ZRK Tickora");
  EXPECT_EQ(Text(categories[0], "Name"), "ZRK Tickora");
  // The single category holds exactly the reference 1 in its UserRefs.
  EXPECT_EQ(Ints(categories[0], "UserRefs"), std::vector<int64_t>{1});
  const int64_t categoryID = Num(categories[0], "ID");
  const auto agents = source_->Rows(
      "SELECT kBenutzer, cLogin, cName FROM tBenutzer WHERE nType=0 ORDER BY kBenutzer");
  ASSERT_FALSE(agents.empty());
  auto users = Records(run.Dump, "Users");
  // After the first record is dropped, users[i] lines up with agents[i] in kBenutzer order, which
  // the loop below relies on.
  users.erase(users.begin());  // the logged-in user
  ASSERT_EQ(users.size(), agents.size());
  // The passwords are collected in a set, so the size check after the loop proves that no two
  // agents got the same password.
  std::set<std::string> passwords;
  for (size_t i = 0; i < agents.size(); ++i) {
    SCOPED_TRACE(agents[i][2].Bytes);
    // The user name is the source login with a "ZRK " prefix, compared in the form the migration
    // sends it.
    EXPECT_EQ(Text(users[i], "Username"), AsSent("ZRK " + agents[i][1].Bytes));
    EXPECT_EQ(Text(users[i], "FormattedName"), AsSent(agents[i][2].Bytes));
    // A State of 0 is how an inactive user is checked here.
    EXPECT_EQ(Num(users[i], "State"), 0);
    EXPECT_TRUE(std::regex_match(Text(users[i], "Password"), std::regex("[0-9A-F]{32}")));
    passwords.insert(Text(users[i], "Password"));
    EXPECT_EQ(Num(users[i], "ProfileRef"), Num(profiles[0], "ID"));
    EXPECT_EQ(Ints(users[i], "CategoryRefs"), std::vector<int64_t>{categoryID});
  }
  EXPECT_EQ(passwords.size(), agents.size());
  // The user phase logs one line per agent, in the same order.
  EXPECT_EQ(phases[0].second.size(), agents.size());
  // The log carries names as CP1252, one byte per character, while the records hold AsSent
  // strings. A name containing "ß" therefore differs in bytes between the two.
  EXPECT_EQ(phases[0].second[0],
            "Converting user account \"" + Utf8ToCp1252(agents[0][2].Bytes) + "\".....successful");

  // Mail accounts with every mapped field.
  const auto pop3 = source_->Rows(
      "SELECT cName, cServeradresse, cServerport, cBenutzername, cVerschluesselung, nIntervall "
      "FROM tEingangskanalEmail WHERE nProtokoll=1 ORDER BY kEingangskanalEmail");
  const auto pop3Records = Records(run.Dump, "Pop3Accounts");
  ASSERT_EQ(pop3Records.size(), pop3.size());
  for (size_t i = 0; i < pop3.size(); ++i) {
    const json& r = pop3Records[i];
    EXPECT_EQ(Text(r, "Name"), AsSent(pop3[i][0].Bytes));
    EXPECT_EQ(Num(r, "State"), 0);
    EXPECT_EQ(Text(r, "Host"), AsSent(pop3[i][1].Bytes));
    // A NULL port in the source is expected to become port 0.
    EXPECT_EQ(Num(r, "Port"), pop3[i][2].Null ? 0 : std::stoll(pop3[i][2].Bytes));
    EXPECT_EQ(Num(r, "Timeout"), 30);
    EXPECT_EQ(Num(r, "MaxSize"), 33554432);
    EXPECT_EQ(Text(r, "Username"), AsSent(pop3[i][3].Bytes));
    EXPECT_EQ(Text(r, "Password"), "");
    EXPECT_EQ(Num(r, "Delete"), 1);
    EXPECT_EQ(Num(r, "DeleteAge"), 604800);
    EXPECT_EQ(Num(r, "DeleteSync"), 1);
    EXPECT_EQ(Num(r, "Flags"), 7);
    const int64_t encryption = pop3[i][4].Null ? 0 : std::stoll(pop3[i][4].Bytes);
    // Source encryption 1 maps to 2, 2 maps to 1, and any other value, including NULL, maps to 0.
    EXPECT_EQ(Num(r, "Encrypt"), encryption == 1 ? 2 : encryption == 2 ? 1 : 0);
    // The source interval counts minutes and is stored in seconds with a floor of 60. For example,
    // 5 becomes 300, while NULL or 0 becomes 0 and is raised to 60.
    const int64_t interval = (pop3[i][5].Null ? 0 : std::stoll(pop3[i][5].Bytes)) * 60;
    EXPECT_EQ(Num(r, "Interval"), interval < 60 ? 60 : interval);
  }
  const auto smtp = source_->Rows(
      "SELECT cName, cServeradresse, cServerport, cBenutzername, cVerschluesselung, cEmailAdresse "
      "FROM tAusgangskanalEmail WHERE nProtokoll=3 ORDER BY kAusgangskanalEmail");
  const auto smtpRecords = Records(run.Dump, "SmtpAccounts");
  ASSERT_EQ(smtpRecords.size(), smtp.size());
  for (size_t i = 0; i < smtp.size(); ++i) {
    const json& r = smtpRecords[i];
    EXPECT_EQ(Text(r, "Name"), AsSent(smtp[i][0].Bytes));
    EXPECT_EQ(Text(r, "Host"), AsSent(smtp[i][1].Bytes));
    EXPECT_EQ(Num(r, "Port"), smtp[i][2].Null ? 0 : std::stoll(smtp[i][2].Bytes));
    EXPECT_EQ(Text(r, "Username"), AsSent(smtp[i][3].Bytes));
    const int64_t encryption = smtp[i][4].Null ? 0 : std::stoll(smtp[i][4].Bytes);
    // The same swapped encryption mapping as for POP3 applies: 1→2, 2→1, anything else→0.
    EXPECT_EQ(Num(r, "Encrypt"), encryption == 1 ? 2 : encryption == 2 ? 1 : 0);
    EXPECT_EQ(Num(r, "Authenticate"), 1);
    // Filter carries the account's mail address (cEmailAdresse).
    EXPECT_EQ(Text(r, "Filter"), AsSent(smtp[i][5].Bytes));
  }

  // Labels: import group and topic, one topic per label row, each under its parent label.
  const auto labelRows = source_->Rows(
      "SELECT l.kLabel, l.cName, v.kVater FROM tLabel l LEFT JOIN tVaterLabelLabel v ON "
      "l.kLabel = v.kLabel WHERE l.nTyp=5 ORDER BY l.kLabel DESC");
  // The LEFT JOIN yields one row per parent link. A label with two parents appears twice, and a
  // label with no parent appears once with a NULL kVater. The rows come in descending kLabel
  // order.
  const auto groups = Records(run.Dump, "Groups");
  const auto topics = Records(run.Dump, "Topics");
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(Text(groups[0], "Name"), "ZRK Tickora Import");
  // topics[0] is the import topic, and each label row maps to topics[i + 1] in row order.
  ASSERT_EQ(topics.size(), labelRows.size() + 1);
  EXPECT_EQ(Text(topics[0], "Name"), "ZRK Tickora Import");
  const int64_t importTopic = Num(topics[0], "ID");
  std::map<int64_t, int64_t> topicOf;  // first topic of each label
  for (size_t i = 0; i < labelRows.size(); ++i) {
    EXPECT_EQ(Text(topics[i + 1], "Name"), AsSent(labelRows[i][1].Bytes));
    EXPECT_EQ(Ints(topics[i + 1], "CategoryRefs"), std::vector<int64_t>{categoryID});
    // emplace never overwrites an existing key, so the second row of a two-parent label keeps the
    // topic of its first row.
    topicOf.emplace(std::stoll(labelRows[i][0].Bytes), Num(topics[i + 1], "ID"));
  }
  std::map<int64_t, int64_t> expectedParent;  // the later row of a label wins
  for (const auto& row : labelRows) {
    const int64_t label = std::stoll(row[0].Bytes);
    // A parent missing from topicOf, for example a label of another type, gets no entry, so that
    // topic is expected under the import topic. For a label with parent rows A then B, the first
    // topic ends up expecting B, and the second topic expects the import topic.
    if (!row[2].Null && topicOf.count(std::stoll(row[2].Bytes)))
      expectedParent[topicOf[label]] = topicOf[std::stoll(row[2].Bytes)];
  }
  ASSERT_FALSE(expectedParent.empty());
  for (size_t i = 1; i < topics.size(); ++i) {
    const int64_t id = Num(topics[i], "ID");
    const auto it = expectedParent.find(id);
    EXPECT_EQ(Num(topics[i], "ParentRef"), it == expectedParent.end() ? importTopic : it->second)
        << Text(topics[i], "Name");
  }
  // The label phase logs two lines per label row, one for the creating pass and one for the parent
  // pass.
  EXPECT_EQ(phases[3].second.size(), 2 * labelRows.size());

  // Text blocks under the import folder, signatures of the import group, with HTML and text.
  const auto answers =
      source_->Rows("SELECT cName FROM tVordefinierteAntwort ORDER BY kVordefinierteAntwort");
  const auto textBlocks = Records(run.Dump, "TextBlocks");
  // textBlocks[0] is the import folder, followed by one block per predefined answer in key order.
  ASSERT_EQ(textBlocks.size(), answers.size() + 1);
  EXPECT_EQ(Text(textBlocks[0], "Name"), "ZRK Tickora Import");
  size_t withHtml = 0;
  for (size_t i = 0; i < answers.size(); ++i) {
    const json& r = textBlocks[i + 1];
    EXPECT_EQ(Text(r, "Name"), AsSent(answers[i][0].Bytes));
    EXPECT_EQ(Num(r, "ParentRef"), Num(textBlocks[0], "ID"));
    EXPECT_EQ(Num(r, "Synchronisation"), 1);
    // withHtml counts text blocks and signatures together. Any text block that has HTML must also
    // have plain text.
    if (!Text(r, "HtmlData").empty()) {
      ++withHtml;
      EXPECT_FALSE(Text(r, "TextData").empty());
    }
  }
  const auto signatureRows = source_->Rows(
      "SELECT kAusgangskanalEmailBenutzerSignatur FROM tAusgangskanalEmailBenutzerSignatur ORDER "
      "BY kAusgangskanalEmailBenutzerSignatur");
  const auto signatures = Records(run.Dump, "Signatures");
  ASSERT_EQ(signatures.size(), signatureRows.size());
  for (size_t i = 0; i < signatures.size(); ++i) {
    // A signature's name comes from its source key, not from its content.
    EXPECT_EQ(Text(signatures[i], "Name"), "ZRK Signatur " + signatureRows[i][0].Bytes);
    ASSERT_TRUE(signatures[i]["Groups"].is_array());
    ASSERT_EQ(signatures[i]["Groups"].size(), 1u);
    EXPECT_EQ(Num(signatures[i]["Groups"][0], "GroupRef"), Num(groups[0], "ID"));
    if (!Text(signatures[i], "HtmlData").empty()) ++withHtml;
  }
  // At least one text block or signature must carry HTML, or the HTML path above was never
  // exercised.
  EXPECT_GT(withHtml, 0u);

  // The counts match the log; the label phase's two passes are two rows of equal size.
  std::vector<std::pair<std::string, size_t>> rows;
  // The stats list splits the label phase into "label" and "label parent" rows, each half of its
  // log lines. This relies on the even count checked above.
  for (const auto& [name, lines] : phases) {
    if (name == "label") {
      rows.emplace_back("label", lines.size() / 2);
      rows.emplace_back("label parent", lines.size() / 2);
    } else {
      rows.emplace_back(name, lines.size());
    }
  }
  ASSERT_EQ(run.Stats.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].first);
    EXPECT_EQ(run.Stats[i].Name, rows[i].first);
    EXPECT_EQ(run.Stats[i].Handled, static_cast<int32_t>(rows[i].second));
    EXPECT_EQ(run.Stats[i].Total, static_cast<int32_t>(rows[i].second));
    EXPECT_EQ(run.Stats[i].Succeeded, run.Stats[i].Handled);
    EXPECT_EQ(run.Stats[i].Failed, 0);
    EXPECT_EQ(run.Stats[i].Skipped, 0);
    EXPECT_EQ(run.Stats[i].Remaining(), 0);
    EXPECT_TRUE(run.Stats[i].Completed);
  }
}

// The sample's labels by name: the chain Großkunden -> Angebote -> Vertrieb, Eskalation with two
// parents, and Unter System below a label of another type, in both label modes.
class ConvertLabelTree : public ConvertPhases, public ::testing::WithParamInterface<bool> {};

// The parameter picks the label mode: true stores labels as topics and false stores them as
// groups. Every other optional phase is switched off.
TEST_P(ConvertLabelTree, LabelsHangUnderTheirParentLabels) {
  const bool topics = GetParam();
  const Outcome run = Migrate([&](TVelConvertThread& t) {
    t.OptionLabelsAsTopics = topics;
    t.OptionUsers = t.OptionAccounts = t.OptionSignatures = t.OptionTextBlocks = false;
  });
  ASSERT_EQ(run.Error, "");
  const auto records = Records(run.Dump, topics ? "Topics" : "Groups");
  ASSERT_FALSE(records.empty());
  // The first record of the chosen kind is the import object that parentless labels hang under.
  const int64_t root = Num(records[0], "ID");  // the import topic or group
  // Every record of a name: a label with two parents is created once per parent row.
  std::map<std::string, std::vector<const json*>> byName;
  std::map<int64_t, std::string> nameOf;
  for (const auto& r : records) {
    byName[Text(r, "Name")].push_back(&r);
    nameOf[Num(r, "ID")] = Text(r, "Name");
  }
  const auto parentsOf = [&](const std::string& name) {
    std::set<std::string> parents;
    // byName is keyed by the sent form of a name, so the plain name is converted first.
    for (const json* r : byName[AsSent(name)])
      parents.insert(Num(*r, "ParentRef") == root ? "<import>" : nameOf[Num(*r, "ParentRef")]);
    return parents;
  };
  EXPECT_EQ(parentsOf("Vertrieb"), std::set<std::string>{"<import>"});
  EXPECT_EQ(parentsOf("Angebote"), std::set<std::string>{"Vertrieb"});
  EXPECT_EQ(parentsOf("Großkunden"), std::set<std::string>{"Angebote"});
  // Created once per parent row; the first object is moved under each parent in turn, the
  // second stays under the import object.
  const auto escalation = parentsOf("Eskalation");
  EXPECT_EQ(byName["Eskalation"].size(), 2u);
  // The set check accepts either parent for the moved object, since only one of the two objects is
  // moved.
  EXPECT_TRUE(escalation == (std::set<std::string>{"<import>", "Vertrieb"}) ||
              escalation == (std::set<std::string>{"<import>", "Support"}));
  // Its parent label is not a label of this kind, so it stays where the first pass put it.
  EXPECT_EQ(parentsOf("Unter System"), std::set<std::string>{"<import>"});
  // operator[] adds an empty entry for a name with no records, so empty() also holds when the name
  // never occurs.
  EXPECT_TRUE(byName[AsSent("Systemlabel")].empty());
  EXPECT_TRUE(byName[AsSent("Archiv")].empty());
  // After the run, every stored object of the chosen kind must have lockedBy equal to 0.
  for (const auto& object : run.Dump["libraries"][topics ? "Topics" : "Groups"])
    EXPECT_EQ(object["lockedBy"], 0);
}

INSTANTIATE_TEST_SUITE_P(LabelModes, ConvertLabelTree, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Topics" : "Groups"; });

// The run uses groups mode with every optional phase off, so the only records created are the
// import group, the label groups and tickets.
TEST_F(ConvertPhases, EveryOptionOffInGroupsMode) {
  const Outcome run = Migrate([](TVelConvertThread& t) {
    t.OptionLabelsAsTopics = false;
    t.OptionUsers = t.OptionAccounts = t.OptionSignatures = t.OptionTextBlocks = false;
  });
  ASSERT_EQ(run.Error, "");
  const auto phases = Phases(run.Log);
  // The user account phase is still logged even when it handles no records.
  ASSERT_EQ(phases.size(), 3u);
  EXPECT_EQ(phases[0].first, "user account");
  EXPECT_TRUE(phases[0].second.empty());
  EXPECT_EQ(phases[1].first, "label");
  EXPECT_EQ(phases[2].first, "ticket");
  EXPECT_EQ(static_cast<int64_t>(phases[2].second.size()),
            source_->Number("SELECT COUNT(*) FROM tTicket"));
  EXPECT_EQ(Records(run.Dump, "Profiles").size(), 1u);
  EXPECT_EQ(Records(run.Dump, "Categories").size(), 1u);
  // Only the logged-in user exists, and no agent is copied.
  EXPECT_EQ(Records(run.Dump, "Users").size(), 1u);
  EXPECT_TRUE(Records(run.Dump, "Topics").empty());
  EXPECT_TRUE(Records(run.Dump, "Pop3Accounts").empty());
  EXPECT_TRUE(Records(run.Dump, "TextBlocks").empty());
  EXPECT_TRUE(Records(run.Dump, "Signatures").empty());
  const auto groups = Records(run.Dump, "Groups");
  const int64_t labels = source_->Number(
      "SELECT COUNT(*) FROM tLabel l LEFT JOIN "
      "tVaterLabelLabel v ON l.kLabel = v.kLabel WHERE l.nTyp=5");
  // There is one group per label row from the LEFT JOIN, plus the import group.
  ASSERT_EQ(static_cast<int64_t>(groups.size()), labels + 1);
  // Every label group sits below the import group or below another label group.
  std::set<int64_t> ids;
  for (const auto& g : groups)
    ids.insert(Num(g, "ID"));
  // The import group's ParentRef is 0. Every other group must point at an ID within this set, so
  // no group hangs outside the tree.
  EXPECT_EQ(Num(groups[0], "ParentRef"), 0);
  for (size_t i = 1; i < groups.size(); ++i) {
    EXPECT_TRUE(ids.count(Num(groups[i], "ParentRef"))) << Text(groups[i], "Name");
  }
  for (const auto& object : run.Dump["libraries"]["Groups"])
    EXPECT_EQ(object["lockedBy"], 0);
}

// The anchored regex refuses exactly these two names. The CR LF in the message is expected to
// appear as a single space ("No thanks") in both the log and the stats.
TEST_F(ConvertPhases, RefusedUsersAreLoggedAndTheRunGoesOn) {
  // The simulator refuses records by their names: here two of the agents.
  const Outcome run =
      Migrate([](TVelConvertThread&) {},
              {"--fail-record", "^(Administrator|Ohne Login)$", "--fail-message", "No\r\nthanks"});
  ASSERT_EQ(run.Error, "");
  const auto phases = Phases(run.Log);
  ASSERT_EQ(phases.size(), 7u);
  ASSERT_EQ(phases[0].first, "user account");
  int refused = 0;
  for (const auto& line : phases[0].second) {
    const bool refuse = line.find("\"Administrator\"") != std::string::npos ||
                        line.find("\"Ohne Login\"") != std::string::npos;
    const std::string tail = refuse ? ".....with errors: No thanks" : ".....successful";
    EXPECT_TRUE(line.size() > tail.size() && line.substr(line.size() - tail.size()) == tail)
        << line;
    // The bool adds 0 or 1 to the count.
    refused += refuse;
  }
  ASSERT_EQ(refused, 2);
  EXPECT_EQ(run.Stats[0].Failed, 2);
  EXPECT_EQ(run.Stats[0].Succeeded, static_cast<int32_t>(phases[0].second.size()) - 2);
  ASSERT_EQ(run.Stats[0].Errors.size(), 2u);
  EXPECT_EQ(run.Stats[0].Errors[0].Message, "No thanks");
  EXPECT_EQ(run.Stats[0].Errors[0].Record.rfind("Converting user account \"", 0), 0u);
  // Only the accepted users exist; the phases after it ran in full.
  EXPECT_EQ(Records(run.Dump, "Users").size(), phases[0].second.size() - 2 + 1);
  for (const auto& user : Records(run.Dump, "Users"))
    EXPECT_NE(Text(user, "FormattedName"), "Ohne Login");
  // All signatures are still created, which shows that refused users do not stop the later phases.
  EXPECT_EQ(Records(run.Dump, "Signatures").size(),
            static_cast<size_t>(
                source_->Number("SELECT COUNT(*) FROM tAusgangskanalEmailBenutzerSignatur")));
}

TEST_F(ConvertPhases, ARefusedImportGroupEndsTheRun) {
  // The regex refuses only the RpcGroups.New method. The run ends with that method's message as
  // its error.
  const Outcome run = Migrate([](TVelConvertThread&) {}, {"--fail-method", "^RpcGroups\\.New$",
                                                          "--fail-message", "No groups"});
  EXPECT_EQ(run.Error, "No groups");
  const auto phases = Phases(run.Log);
  // The four phases are user account, pop3 account, smtp account and label. The label phase has no
  // lines because the import group is refused before any label is handled.
  ASSERT_EQ(phases.size(), 4u);
  EXPECT_EQ(phases[3].first, "label");
  EXPECT_TRUE(phases[3].second.empty());
  // The label phase's end banner and empty line come before the exception.
  ASSERT_GE(run.Log.size(), 4u);
  // The log ends in this order: the label end banner, an empty line, the exception line, and then
  // the overall end banner.
  EXPECT_EQ(run.Log[run.Log.size() - 4], Banner("End label migration process"));
  EXPECT_EQ(run.Log[run.Log.size() - 3], "");
  EXPECT_EQ(run.Log[run.Log.size() - 2], "Exception: No groups");
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  // The last stats row, the label phase, is not marked completed.
  EXPECT_FALSE(run.Stats.back().Completed);
  EXPECT_TRUE(Records(run.Dump, "TextBlocks").empty());
  EXPECT_TRUE(Records(run.Dump, "Signatures").empty());
}

TEST_F(ConvertPhases, SourceLostBeforeTheLabelPhaseEndsTheRun) {
  // The run reads from a separate SQL server process opened on the same database file. Stopping it
  // leaves source_ able to answer the count queries below.
  ChildProcess source({ZRK_SQLSERVER_SIM_PATH, "--db", folder_->File("zrk.db"), "--port", "0",
                       "--user", kDbUser, "--password", kDbPassword});
  // Setting sqlPort_ points the migration at this process instead of the suite's shared source.
  sqlPort_ = source.Port();
  // The user phase has read its rows when its first record shows; the server goes away then.
  const Outcome run =
      Migrate([](TVelConvertThread& t) { t.OptionAccounts = false; }, {"--delay", "100"},
              [&](TVelConvertThread& t) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                // The watcher polls every 5 ms until the status names a user, giving up after 60 s
                // so a stalled run cannot hang the test.
                while (t.GetStatus().find("Benutzer \"") == std::string::npos &&
                       std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                source.Stop();
              });
  // This time there is no end banner for the label phase: the exception follows its begin banner
  // directly.
  EXPECT_FALSE(run.Error.empty());
  ASSERT_GE(run.Log.size(), 3u);
  EXPECT_EQ(run.Log[run.Log.size() - 3], Banner("Begin label migration process"));
  EXPECT_EQ(run.Log[run.Log.size() - 2], "Exception: " + run.Error);
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  const auto phases = Phases(run.Log);
  // The label phase is counted but has no lines, because the server was gone before its first
  // record.
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0].first, "user account");
  // Every agent is logged even though the server stopped mid phase, because the user phase had
  // already read its rows.
  EXPECT_EQ(phases[0].second.size(),
            static_cast<size_t>(source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0")));
  EXPECT_TRUE(Records(run.Dump, "Groups").empty());
  EXPECT_TRUE(Records(run.Dump, "TextBlocks").empty());
}

// Terminate during the user phase ends the run without an error and without starting any later
// phase.
TEST_F(ConvertPhases, StopDuringTheUserPhase) {
  const Outcome run = Migrate([](TVelConvertThread&) {}, {"--delay", "150"},
                              [](TVelConvertThread& t) {
                                const auto deadline =
                                    std::chrono::steady_clock::now() + std::chrono::seconds(60);
                                while (t.GetStatus().find("Benutzer \"") == std::string::npos &&
                                       std::chrono::steady_clock::now() < deadline)
                                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                t.Terminate();
                              });
  ASSERT_EQ(run.Error, "");
  const auto phases = Phases(run.Log);
  ASSERT_EQ(phases.size(), 1u);
  EXPECT_EQ(phases[0].first, "user account");
  const int64_t agents = source_->Number("SELECT COUNT(*) FROM tBenutzer WHERE nType=0");
  EXPECT_GE(phases[0].second.size(), 1u);
  // The check requires at least one but fewer than all agents, which shows the stop took effect
  // mid phase.
  EXPECT_LT(static_cast<int64_t>(phases[0].second.size()), agents);
  ASSERT_GE(run.Log.size(), 3u);
  // A stopped phase still writes its end banner and an empty line before the overall end banner.
  EXPECT_EQ(run.Log[run.Log.size() - 3], Banner("End user account migration process"));
  EXPECT_EQ(run.Log[run.Log.size() - 2], "");
  EXPECT_EQ(run.Log.back(), Banner("End migration process"));
  EXPECT_TRUE(Records(run.Dump, "Groups").empty());
}

}  // namespace

#endif
