/*
 * Turns the command line into TVelMigrateOptions, or into an exit code and a message, using CLI11
 * with help texts in the operator's language. ParseMigrateArgs registers every option, binding
 * most straight into the options but taking ports, counts and --labels as text. After app.parse it
 * gathers every problem it can find: CLI11's own refusal, unknown words with password values
 * hidden, missing or empty values, out-of-range numbers and options that exclude each other.
 * UsageMessage then reports them all together. Only when there are none are the flags turned into
 * option fields. --help and --version end early with their text as the message.
 */
#include "cli/vel_migrateoptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <optional>
#include <sstream>
#include <vector>

#include "cli/vel_migratetext.h"
#include "text/vel_utils.h"

namespace {

// kHelpWidth is the full width of a help line; kOptionColumn is where option descriptions start,
// so OptionHelp wraps them to 79 - 36 = 43 columns.
constexpr size_t kHelpWidth = 79;
constexpr size_t kOptionColumn = 36;

// "  name  description", the description wrapped and its further lines under its first one.
std::string HelpRow(const std::string& name, const std::string& description, size_t column) {
  std::string row = "  " + name;
  // Pads the name out to the column, or leaves a single space when it already reaches it: "  130"
  // (5 characters) at column 7 gets 2 spaces.
  row += std::string(row.size() < column ? column - row.size() : 1, ' ');
  // Wraps to the width left of the column; each line break is followed by column spaces, so
  // continuation lines sit under the first line's text.
  const std::string text = WrapText(description, kHelpWidth - column);
  for (const char c : text) {
    row += c;
    if (c == '\n') row += std::string(column, ' ');
  }
  return row + "\n";
}

std::string Paragraph(const std::string& text) {
  return WrapText(text, kHelpWidth) + "\n";
}

// Two paragraphs with a blank line between them, shown by CLI11 above the options.
std::string Description() {
  return Paragraph(MigrateText(
             "TVelMigrate.HelpPurpose",
             "tickora-migrate: kopiert einen ZRK Tickora Helpdesk (Microsoft SQL Server, nur "
             "lesend) auf einen MERIDAN Server, mit den Optionen des Assistenten und ohne "
             "Fenster.")) +
         "\n" +
         Paragraph(MigrateText(
             "TVelMigrate.HelpFlow",
             "Zuerst werden die Quelldatenbank (Schemaversion 1.8, 1.9 oder 1.10) und der "
             "MERIDAN Server getestet; schlägt ein Test fehl, endet das Programm mit dessen "
             "Meldung. Dann werden Benutzer, POP3/SMTP-Konten, Labels, Textbausteine, Signaturen "
             "und Tickets migriert, der Fortschritt angezeigt und am Ende eine Übersicht je "
             "Phase und der Pfad des Protokolls ausgegeben."));
}

// The text below the options: password variables, language, trust, AES secrets, journal, Ctrl+C,
// report and exit statuses, each a wrapped paragraph with a blank line before it.
std::string Footer() {
  std::string text = Paragraph(MigrateText("TVelMigrate.HelpPasswords",
                                           "Passwörter werden nie von der Befehlszeile genommen:"));
  // Column 27 leaves room after "  TICKORA_SOURCE_PASSWORD" (25 characters), which gets 2 spaces.
  text += HelpRow("TICKORA_SOURCE_PASSWORD",
                  MigrateText("TVelMigrate.HelpSourcePassword",
                              "das Passwort des Benutzers der Quelldatenbank"),
                  27);
  text += HelpRow(
      "TICKORA_TARGET_PASSWORD",
      MigrateText("TVelMigrate.HelpTargetPassword", "das Passwort des MERIDAN Benutzers"), 27);
  text += Paragraph(MigrateText(
      "TVelMigrate.HelpPrompt",
      "Ist eine Variable nicht gesetzt, wird das Passwort ohne Echo am Terminal erfragt; ohne "
      "Terminal ist das ein Fehler. Ein leeres Passwort wird abgelehnt."));
  text += "\n" + Paragraph(MigrateText(
                     "TVelMigrate.HelpLanguage",
                     "Die Sprache der Ausgabe folgt LC_ALL, LC_MESSAGES oder LANG (die "
                     "Sprachdatei mit diesem Locale, sonst Englisch); --lang geht vor."));
  text += "\n" + Paragraph(MigrateText(
                     "TVelMigrate.HelpTrust",
                     "Das Zertifikat des MERIDAN Servers wird genommen, wie es ist, außer "
                     "--target-fingerprint oder --target-ca, sonst die Einstellungsdatei "
                     "$XDG_CONFIG_HOME/tickora-converter/trust.conf "
                     "(~/.config/tickora-converter/trust.conf), sagt, wie es zu prüfen ist: eine "
                     "Zeile \"fingerprint=AB:CD:...\", \"ca=DATEI\" oder \"ca=system\". Der "
                     "Verbindungstest zeigt den Fingerabdruck, den der Server vorlegt."));
  text += "\n" + Paragraph(MigrateText(
                     "TVelMigrate.HelpAesSecrets",
                     "Die gespeicherten Dateien des Quellsystems werden mit dem AES-Passwort und "
                     "Salt des Programms entschlüsselt, außer TICKORA_AES_PASSWORD und "
                     "TICKORA_AES_SALT (beide) sind gesetzt, oder eine Schlüsseldatei "
                     "tickora-aes.key (Zeilen \"password=...\" und \"salt=...\") liegt im "
                     "Programmordner oder in /etc/tickora-converter/; eine Schlüsseldatei, die "
                     "andere als ihr Besitzer lesen dürfen, wird abgelehnt. Die Werte werden als "
                     "UTF-8 gelesen und in Windows-1252, die Codepage des Quellsystems, "
                     "umgewandelt; ein Wert, der kein gültiges UTF-8 ist, wird als Bytes "
                     "genommen. Der Quelltest entschlüsselt einige gespeicherte Dateien und "
                     "schlägt fehl, wenn keine davon entschlüsselt werden kann."));
  text += "\n" + Paragraph(MigrateText(
                     "TVelMigrate.HelpJournalText",
                     "Jeder Lauf führt ein Journal (außer mit --no-journal oder --dry-run): je "
                     "Datensatz, was auf dem Server angelegt wurde, sobald der Server es "
                     "bestätigt. Mit --resume setzt ein neuer Lauf einen unterbrochenen fort, "
                     "ohne etwas doppelt anzulegen. Liegt für Quelle und Ziel schon ein Journal "
                     "vor, endet ein Lauf ohne --resume oder --fresh mit Exit-Status 2 und sagt, "
                     "was es zeigt. Ein Journal anderer Quelle, anderen Ziels oder anderer "
                     "Optionen und eines, das nicht gelesen werden kann, wird abgelehnt, bevor "
                     "etwas geschrieben wird; ein geändertes Zertifikat des Servers nur mit "
                     "--accept-new-certificate angenommen. Datensätze, deren Schreiben ein "
                     "früherer Lauf ohne Antwort abbrach, werden erneut gesendet und als \"may "
                     "be duplicated\" (könnte doppelt sein) genannt."));
  text += "\n" + Paragraph(MigrateText(
                     "TVelMigrate.HelpCtrlC",
                     "Strg+C (Ctrl+C) hält die Migration nach dem laufenden Datensatz an (das "
                     "Protokoll wird noch geschrieben); ein zweites Strg+C beendet das Programm "
                     "sofort, nachdem es das Protokoll bis dahin (als abgebrochen markiert) und "
                     "den Bericht geschrieben hat, und nennt, was offen blieb; --resume holt es "
                     "nach. SIGTERM zählt wie Strg+C."));
  text += "\n" +
          Paragraph(MigrateText(
              "TVelMigrate.HelpReport",
              "--report wird zu Beginn geschrieben (result \"running\") und in jedem "
              "Ausgang ersetzt: completed, completed with record errors, completed with "
              "records in doubt, failed, stopped, interrupted, usage error, connection "
              "test failed, journal found, journal refused. Dazu dryRun, journal, "
              "journalSetAside, leftUndone und nach einem Probelauf dryRunFindings. Je "
              "Phase: total (Datensätze der Quelle), migrated (in diesem Lauf), skipped "
              "(von einem früheren Lauf migriert), failed, inDoubt, remaining (noch nicht "
              "migriert), handled, succeeded, unfinished, errors (jeder in diesem Lauf "
              "fehlgeschlagene Datensatz mit seinem Fehler), earlierErrors (früher "
              "fehlgeschlagen und in diesem Lauf nicht erreicht), inDoubtRecords, durationMs und "
              "\"ended\", wie sie endete (finished, stopped, failed, interrupted); "
              "\"completed\" ist nur bei finished wahr."));
  text += "\n" + Paragraph(MigrateText("TVelMigrate.HelpExitStatus", "Exit-Status:"));
  // Listed in this order in the help, not in numeric order.
  const std::pair<const char*, std::string> codes[] = {
      {"0", MigrateText("TVelMigrate.HelpExit0", "alle Datensätze migriert")},
      {"3", MigrateText("TVelMigrate.HelpExit3",
                        "fertig, aber einige Datensätze sind fehlgeschlagen oder könnten doppelt "
                        "auf dem Server stehen (siehe Übersicht, Protokoll und --report)")},
      {"1", MigrateText("TVelMigrate.HelpExit1", "die Migration endete mit einem Fehler")},
      {"2", MigrateText("TVelMigrate.HelpExit2",
                        "falscher Aufruf, ein fehlendes oder leeres Passwort, ein Bericht oder "
                        "Protokoll, das nicht geschrieben werden kann, ein fehlgeschlagener "
                        "Verbindungstest, ein Journal, das --resume oder --fresh verlangt oder "
                        "abgelehnt wurde, oder --status ohne lesbares Journal")},
      {"130", MigrateText("TVelMigrate.HelpExit130", "vom Bediener angehalten")},
  };
  // Column 7 fits the longest code, "130", as "  130" plus two spaces.
  for (const auto& [code, meaning] : codes)
    text += HelpRow(code, meaning, 7);
  text += Paragraph(MigrateText(
      "TVelMigrate.HelpLateFiles",
      "Kann das Protokoll oder der Bericht am Ende nicht geschrieben werden, steht das auf "
      "stderr; der Exit-Status sagt weiter, wie die Migration verlief."));
  // CLI11 adds a line break of its own after the footer.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Wrapped in advance to the width CLI11 leaves after the option column set by
// formatter->column_width.
std::string OptionHelp(std::string_view key, std::string_view utf8Default) {
  return WrapText(MigrateText(key, utf8Default), kHelpWidth - kOptionColumn);
}

// Text to number; a problem when it is none. Empty when it is none.
std::optional<unsigned long> ReadNumber(const std::string& name, const std::string& text,
                                        std::vector<std::string>& problems) {
  // from_chars takes no sign and no leading space, so "-1", "+80" and " 80" are refused here along
  // with "80x" and the empty text.
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) {
    problems.push_back(
        MigrateFormat("TVelMigrate.PortNotNumber", "%s: \"%s\" ist keine Zahl.", {name, text}));
    return std::nullopt;
  }
  // Too large for the type is too large for any range here.
  return error == std::errc::result_out_of_range ? ULONG_MAX : value;
}

// Port text to number; a problem when it is none or out of range.
void ReadPort(const std::string& name, const std::string& text, uint16_t& port,
              std::vector<std::string>& problems) {
  // When ReadNumber fails, its problem is already recorded and port keeps its value.
  const std::optional<unsigned long> value = ReadNumber(name, text, problems);
  if (!value) return;
  // 0 and 65536 are refused; "443" sets port to 443.
  if (*value < 1 || *value > 65535)
    problems.push_back(MigrateFormat("TVelMigrate.PortOutOfRange",
                                     "%s: %s ist keine Portnummer (1 bis 65535).", {name, text}));
  else
    port = static_cast<uint16_t>(*value);
}

// A count within [low, high]; a problem when it is none or outside.
void ReadCount(const std::string& name, const std::string& text, int32_t low, int32_t high,
               int32_t& count, std::vector<std::string>& problems) {
  const std::optional<unsigned long> value = ReadNumber(name, text, problems);
  if (!value) return;
  // Comparing as unsigned long, with low at 0 or 1 as the callers pass it: --parallel 17 fails
  // against [1, 16] and --source-timeout 0 passes against [0, 86400].
  if (*value < static_cast<unsigned long>(low) || *value > static_cast<unsigned long>(high))
    problems.push_back(MigrateFormat("TVelMigrate.NumberOutOfRange",
                                     "%s: %s liegt nicht zwischen %d und %d.",
                                     {name, text, low, high}));
  else
    count = static_cast<int32_t>(*value);
}

// The words that are no option of ours, as the operator can be shown them: the value of an
// unknown option that names a password is left out.
std::vector<std::string> UnknownWords(const std::vector<std::string>& remaining) {
  // Example: ["--db-password", "secret", "--foo"] gives ["--db-password", "--foo"], and
  // "--db-password=x" gives "--db-password". The match on "password" is case-sensitive.
  std::vector<std::string> words;
  bool afterPassword = false;
  for (const std::string& word : remaining) {
    const bool isOption = word.starts_with("-");
    // Only the one word after a password option without '=' is dropped; a following word that
    // starts with '-' is kept and checked on its own.
    if (afterPassword && !isOption) {
      afterPassword = false;
      continue;
    }
    std::string shown = word;
    afterPassword = false;
    if (isOption && shown.find("password") != std::string::npos) {
      const size_t eq = shown.find('=');
      if (eq == std::string::npos)
        afterPassword = true;
      else
        shown.resize(eq);
    }
    words.push_back(shown);
  }
  return words;
}

// Items separated by ", ", empty for no items.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items)
    text += (text.empty() ? "" : ", ") + item;
  return text;
}

// What CLI11 itself refuses, in the operator's language where the cause is known.
std::string ParseProblem(const CLI::ParseError& e) {
  // A value missing from an option becomes a short text naming the option, cut at the first ':' or
  // space of CLI11's message, for example "--log: ..." names "--log". Any other refusal is passed
  // on with CLI11's wording.
  const std::string what = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && what.starts_with("--") &&
      (what.find(" missing") != std::string::npos || what.find("At least") != std::string::npos)) {
    return MigrateFormat("TVelMigrate.OptionNeedsValue", "%s braucht einen Wert.",
                         {what.substr(0, what.find_first_of(": "))});
  }
  return MigrateFormat("TVelMigrate.BadCommandLine", "Ungültige Befehlszeile: %s", {what});
}

}  // namespace

// One line per problem, each prefixed with the program name, then a single pointer to --help.
std::string UsageMessage(const std::vector<std::string>& problems) {
  std::string message;
  for (const std::string& problem : problems)
    message += "tickora-migrate: " + problem + "\n";
  return message + MigrateText("TVelMigrate.SeeHelp", "Mehr dazu mit --help.") + "\n";
}

TVelMigrateArgs ParseMigrateArgs(int argc, const char* const* argv) {
  TVelMigrateArgs result;
  TVelMigrateOptions& o = result.Options;
  // Description, Footer and every OptionHelp go through MigrateText, so the language has to be
  // loaded before this call for the help to be in it.
  CLI::App app{Description(), "tickora-migrate"};
  app.footer(Footer());
  // Unknown words then land in app.remaining() instead of throwing, so UnknownWords can report
  // them with password values hidden.
  app.allow_extras();
  app.set_help_flag("-h,--help",
                    MigrateText("TVelMigrate.HelpHelp", "diese Hilfe ausgeben und beenden"));
  app.get_help_ptr()->group(MigrateText("TVelMigrate.HelpGeneralGroup", "Allgemein"));
  app.set_version_flag("--version", "tickora-migrate " + FileVersionText(false),
                       MigrateText("TVelMigrate.HelpVersion", "die Version ausgeben und beenden"))
      ->group(MigrateText("TVelMigrate.HelpGeneralGroup", "Allgemein"));
  // An option given twice takes its last value, so that a script can override what it sets.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The same column as kOptionColumn, which OptionHelp wraps to.
  auto formatter = app.get_formatter();
  formatter->column_width(kOptionColumn);
  formatter->label("Usage", MigrateText("TVelMigrate.HelpUsage", "Aufruf"));
  formatter->label("OPTIONS", MigrateText("TVelMigrate.HelpOptions", "OPTIONEN"));
  const std::string sourceGroup = MigrateText("TVelMigrate.HelpSourceGroup", "Quelldatenbank");
  const std::string targetGroup = MigrateText("TVelMigrate.HelpTargetGroup", "MERIDAN Server");
  const std::string whatGroup = MigrateText("TVelMigrate.HelpWhatGroup", "Was migriert wird");
  const std::string outputGroup = MigrateText("TVelMigrate.HelpOutputGroup", "Ausgabe");
  // Ports and --labels are read as text and checked below, so that every problem is found and
  // said in the operator's language, not only the parser's first.
  std::string labels = "topics", sourcePort = std::to_string(o.SourcePort),
              targetPort = std::to_string(o.TargetPort);
  // Flags that are bound here and turned into positive option fields only after every check
  // passes.
  bool noEncryption = false, noUsers = false, noSignatures = false, noTextBlocks = false,
       noAccounts = false;

  // capture_default_str shows in the help the value the option field holds before parsing.
  app.add_option("--source-host", o.SourceHost,
                 OptionHelp("TVelMigrate.HelpSourceHost", "Name oder Adresse des SQL Servers"))
      ->type_name("HOST")
      ->capture_default_str()
      ->group(sourceGroup);
  app.add_option("--source-port", sourcePort,
                 OptionHelp("TVelMigrate.HelpSourcePort", "TCP/IP-Port des SQL Servers"))
      ->type_name("PORT")
      ->capture_default_str()
      ->group(sourceGroup);
  app.add_option("--source-database", o.SourceDatabase,
                 OptionHelp("TVelMigrate.HelpSourceDatabase", "Name der Datenbank"))
      ->type_name("NAME")
      ->capture_default_str()
      ->group(sourceGroup);
  app.add_option(
         "--source-user", o.SourceUser,
         OptionHelp("TVelMigrate.HelpSourceUser", "Datenbankbenutzer (keine ZRK-Anmeldung)"))
      ->type_name("NAME")
      ->capture_default_str()
      ->group(sourceGroup);
  // Not marked required in CLI11; they are checked by hand below, so that --status can need fewer
  // of them.
  CLI::Option* targetHost =
      app.add_option("--target-host", o.TargetHost,
                     OptionHelp("TVelMigrate.HelpTargetHost",
                                "Name oder Adresse des MERIDAN Servers (Pflicht)"))
          ->type_name("HOST")
          ->group(targetGroup);
  app.add_option("--target-port", targetPort, OptionHelp("TVelMigrate.HelpTargetPort", "RPCP-Port"))
      ->type_name("PORT")
      ->capture_default_str()
      ->group(targetGroup);
  CLI::Option* targetUser =
      app.add_option("--target-user", o.TargetUser,
                     OptionHelp("TVelMigrate.HelpTargetUser",
                                "MERIDAN Benutzer, der Benutzer, Gruppen, Konten und Einträge "
                                "anlegen darf (Pflicht)"))
          ->type_name("NAME")
          ->group(targetGroup);
  // Kept as a pointer so the excludes calls below can refer to it.
  CLI::Option* plain =
      app.add_flag("--no-encryption", noEncryption,
                   OptionHelp("TVelMigrate.HelpNoEncryption", "unverschlüsseltes RPCP statt TLS"))
          ->option_text(" ")
          ->group(targetGroup);
  std::string fingerprint, caFile;
  // The check only validates the value: NormaliseFingerprint throwing invalid_argument makes its
  // message CLI11's refusal, and an empty string means the value is accepted. The text stored is
  // the one given.
  CLI::Option* pin =
      app.add_option("--target-fingerprint", fingerprint,
                     OptionHelp("TVelMigrate.HelpTargetFingerprint",
                                "nur das Serverzertifikat mit diesem SHA-256-Fingerabdruck "
                                "annehmen (AB:CD:..., wie der Test ihn zeigt)"))
          ->option_text("SHA256")
          ->check(
              [](const std::string& value) {
                try {
                  NormaliseFingerprint(value);
                  return std::string();
                } catch (const std::invalid_argument& e) {
                  return std::string(e.what());
                }
              },
              "SHA256")
          ->group(targetGroup);
  CLI::Option* ca =
      app.add_option("--target-ca", caFile,
                     OptionHelp("TVelMigrate.HelpTargetCa",
                                "Serverzertifikat und Hostnamen gegen die CAs in DATEI (PEM) "
                                "oder den CA-Speicher des Systems prüfen"))
          ->option_text("FILE|system")
          ->check(CLI::IsMember({"system"}) | CLI::ExistingFile)
          ->group(targetGroup);
  // The help names the options only; the parser says what excludes what when it matters
  // (option_text keeps CLI11 from listing it in the help).
  pin->excludes(ca);
  // Without TLS there is no certificate, so neither way of checking one can be meant.
  plain->excludes(pin);
  plain->excludes(ca);
  app.add_option("--labels", labels,
                 OptionHelp("TVelMigrate.HelpLabels",
                            "topics: eine neue Gruppe \"ZRK Tickora Import\" mit den Labels als "
                            "Themen (empfohlen); groups: Labels als Gruppen, mit ihrer "
                            "Hierarchie"))
      ->type_name("topics|groups")
      ->capture_default_str()
      ->group(whatGroup);
  app.add_flag("--no-users", noUsers,
               OptionHelp("TVelMigrate.HelpNoUsers", "keine Benutzerkonten migrieren"))
      ->group(whatGroup);
  app.add_flag("--no-signatures", noSignatures,
               OptionHelp("TVelMigrate.HelpNoSignatures", "keine Signaturen migrieren"))
      ->group(whatGroup);
  app.add_flag("--no-textblocks", noTextBlocks,
               OptionHelp("TVelMigrate.HelpNoTextBlocks", "keine Textbausteine migrieren"))
      ->group(whatGroup);
  app.add_flag("--no-accounts", noAccounts,
               OptionHelp("TVelMigrate.HelpNoAccounts", "keine POP3/SMTP-Konten migrieren"))
      ->group(whatGroup);
  app.add_option("--log", o.LogFile,
                 OptionHelp("TVelMigrate.HelpLog",
                            "Protokolldatei (Vorgabe: LogFile.txt im Programmordner, bei einem "
                            "installierten Programm im Datenordner des Benutzers, "
                            "~/.local/share/tickora-converter/; ist sie nicht beschreibbar, "
                            "ebenfalls dort)"))
      ->type_name("FILE")
      ->group(outputGroup);
  // Kept so that, after a parse error, the report named on the command line still receives the
  // refusal.
  CLI::Option* report =
      app.add_option("--report", o.ReportFile,
                     OptionHelp("TVelMigrate.HelpReportOption",
                                "JSON-Übersicht schreiben: je Phase bearbeitet, erfolgreich, "
                                "fehlgeschlagen und Dauer, der Fehler jedes fehlgeschlagenen "
                                "Datensatzes, der Fehler des Laufs"))
          ->type_name("FILE")
          ->group(outputGroup);
  app.add_option("--lang", o.Language,
                 OptionHelp("TVelMigrate.HelpLang",
                            "Sprache der Ausgabe, etwa de oder en (Vorgabe: aus LC_ALL, "
                            "LC_MESSAGES oder LANG)"))
      ->type_name("CODE")
      ->group(outputGroup);
  const std::string runGroup = MigrateText("TVelMigrate.HelpRunGroup", "Lauf und Journal");
  // Taken as text, like the ports, for ReadCount below.
  std::string parallel = std::to_string(o.Parallel),
              sourceTimeout = std::to_string(o.SourceTimeout),
              targetTimeout = std::to_string(o.TargetTimeout);
  app.add_option("--parallel", parallel,
                 OptionHelp("TVelMigrate.HelpParallel",
                            "Tickets über N Verbindungen zugleich migrieren (1 bis 16)"))
      ->type_name("N")
      ->capture_default_str()
      ->group(runGroup);
  app.add_option("--source-timeout", sourceTimeout,
                 OptionHelp("TVelMigrate.HelpSourceTimeout",
                            "so lange darf eine Abfrage der Quelldatenbank dauern, in Sekunden; "
                            "0 wartet unbegrenzt"))
      ->type_name("SECONDS")
      ->capture_default_str()
      ->group(runGroup);
  app.add_option("--target-timeout", targetTimeout,
                 OptionHelp("TVelMigrate.HelpTargetTimeout",
                            "so lange darf eine Antwort des MERIDAN Servers dauern, in Sekunden; "
                            "0 wartet unbegrenzt"))
      ->type_name("SECONDS")
      ->capture_default_str()
      ->group(runGroup);
  app.add_flag("--dry-run", o.DryRun,
               OptionHelp("TVelMigrate.HelpDryRun",
                          "Probelauf: alles lesen, entschlüsseln und umwandeln, nichts auf den "
                          "Server schreiben; zeigt, was angelegt würde und was fehlschlüge, und "
                          "schätzt die Dauer"))
      ->group(runGroup);
  app.add_option("--journal", o.JournalFile,
                 OptionHelp("TVelMigrate.HelpJournal",
                            "das Journal des Laufs (Vorgabe: eine Datei je Quelle und Ziel in "
                            "$XDG_STATE_HOME/tickora-converter/, sonst "
                            "~/.local/state/tickora-converter/)"))
      ->type_name("FILE")
      ->group(runGroup);
  app.add_flag("--resume", o.Resume,
               OptionHelp("TVelMigrate.HelpResume",
                          "den Lauf des Journals fortsetzen: was es als migriert zeigt, wird "
                          "übersprungen, der Rest migriert"))
      ->group(runGroup);
  app.add_flag("--fresh", o.Fresh,
               OptionHelp("TVelMigrate.HelpFresh",
                          "neu beginnen: das vorhandene Journal wird unter einem Namen mit "
                          "Datum aufbewahrt"))
      ->group(runGroup);
  app.add_flag("--no-journal", o.NoJournal,
               OptionHelp("TVelMigrate.HelpNoJournal",
                          "ohne Journal migrieren; ein abgebrochener Lauf kann dann nicht "
                          "fortgesetzt werden"))
      ->group(runGroup);
  app.add_flag("--accept-new-certificate", o.AcceptNewCertificate,
               OptionHelp("TVelMigrate.HelpAcceptNewCertificate",
                          "beim Fortsetzen ein anderes Zertifikat des Servers annehmen als das im "
                          "Journal (nach einer Erneuerung)"))
      ->group(runGroup);
  app.add_flag("--status", o.Status,
               OptionHelp("TVelMigrate.HelpStatus",
                          "den Stand des Journals je Phase ausgeben und enden, ohne Verbindung "
                          "und ohne Passwörter"))
      ->group(runGroup);

  std::vector<std::string> problems;
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    std::ostringstream out, err;
    app.exit(e, out, err);
    result.ExitCode = meAllMigrated;
    result.Message = out.str();
    return result;
  } catch (const CLI::ParseError& e) {
    // CLI11 stops at its first error, so none of the later checks run in this case.
    problems.push_back(ParseProblem(e));
    // The report, if one was asked for, still gets the refusal.
    if (!report->results().empty()) o.ReportFile = report->results().back();
  }
  if (problems.empty()) {
    // Reached only when parsing succeeded.
    if (const auto unknown = UnknownWords(app.remaining()); !unknown.empty()) {
      problems.push_back(
          MigrateFormat("TVelMigrate.UnknownArguments", "Nicht verstanden: %s", {Joined(unknown)}));
      for (const std::string& word : unknown) {
        // One hint about passwords in all, however many words mention a password.
        if (word.find("password") == std::string::npos) continue;
        problems.push_back(MigrateText(
            "TVelMigrate.NoPasswordOption",
            "Passwörter werden nie auf der Befehlszeile angegeben: TICKORA_SOURCE_PASSWORD und "
            "TICKORA_TARGET_PASSWORD setzen oder sie bei der Abfrage eingeben."));
        break;
      }
    }
    // --status needs only the journal's place: the file, or the target for the default one.
    std::vector<CLI::Option*> required = {targetHost, targetUser};
    // With --status and --journal, nothing more is needed; without --journal only --target-host is
    // needed.
    if (o.Status)
      required = app.get_option("--journal")->count() > 0 ? std::vector<CLI::Option*>{}
                                                          : std::vector<CLI::Option*>{targetHost};
    std::vector<std::string> missing;
    for (CLI::Option* option : required)
      if (option->count() == 0) missing.push_back(option->get_name());
    if (!missing.empty())
      problems.push_back(
          MigrateFormat("TVelMigrate.MissingOptions", "Es fehlt: %s.", {Joined(missing)}));
    const std::pair<const char*, const std::string*> values[] = {{"--source-host", &o.SourceHost},
                                                                 {"--source-user", &o.SourceUser},
                                                                 {"--target-host", &o.TargetHost},
                                                                 {"--target-user", &o.TargetUser},
                                                                 {"--journal", &o.JournalFile}};
    for (const auto& [name, value] : values) {
      // Only a value that was given explicitly and is blank after Trim is refused, for example
      // --source-host "  "; an option left out keeps its default.
      if (!Trim(*value).empty() || app.get_option(name)->count() == 0) continue;
      problems.push_back(MigrateFormat("TVelMigrate.EmptyValue",
                                       "%s ist leer: bitte einen Wert angeben.", {name}));
    }
    // These run even after other problems, so a single run reports every bad number.
    ReadPort("--source-port", sourcePort, o.SourcePort, problems);
    ReadPort("--target-port", targetPort, o.TargetPort, problems);
    ReadCount("--parallel", parallel, 1, 16, o.Parallel, problems);
    // 86400 seconds is one day.
    ReadCount("--source-timeout", sourceTimeout, 0, 86400, o.SourceTimeout, problems);
    ReadCount("--target-timeout", targetTimeout, 0, 86400, o.TargetTimeout, problems);
    // Each pair names two ways of using the journal that cannot both be meant.
    const std::pair<const char*, const char*> exclusive[] = {
        {"--resume", "--fresh"},
        {"--no-journal", "--resume"},
        {"--no-journal", "--fresh"},
        {"--no-journal", "--journal"},
        {"--no-journal", "--accept-new-certificate"},
        {"--dry-run", "--resume"},
        {"--dry-run", "--fresh"},
        {"--dry-run", "--journal"},
        {"--dry-run", "--accept-new-certificate"},
        {"--status", "--resume"},
        {"--status", "--fresh"},
        {"--status", "--no-journal"},
        {"--status", "--dry-run"},
        {"--status", "--accept-new-certificate"},
        {"--status", "--report"},
    };
    // Both options of a pair must be present; "--resume --fresh" gives one line and "--status
    // --report" another.
    for (const auto& [first, second] : exclusive)
      if (app.get_option(first)->count() > 0 && app.get_option(second)->count() > 0)
        problems.push_back(MigrateFormat("TVelMigrate.OptionsExclude",
                                         "%s und %s schließen einander aus.", {first, second}));
    // Checked against the text, so "Topics" is refused.
    if (labels != "topics" && labels != "groups")
      problems.push_back(MigrateFormat("TVelMigrate.LabelsValue",
                                       "--labels: \"%s\" ist weder topics noch groups.", {labels}));
  }
  if (!problems.empty()) {
    // Problems are kept as well as the joined message, so the report can list them one by one.
    result.ExitCode = meUsageOrTest;
    result.Message = UsageMessage(problems);
    result.Problems = std::move(problems);
    return result;
  }
  // Applied only here, so options stay at their defaults whenever a problem was found.
  o.UseEncryption = !noEncryption;
  // pin and ca exclude each other, so at most one of these lines sets TargetTrust; with neither
  // given, it keeps the value it already had.
  if (!fingerprint.empty()) o.TargetTrust = TVelTlsTrust::Pinned(fingerprint);
  if (!caFile.empty()) o.TargetTrust = TVelTlsTrust::Authority(caFile);
  o.LabelsAsTopics = labels == "topics";
  o.Users = !noUsers;
  o.Signatures = !noSignatures;
  o.TextBlocks = !noTextBlocks;
  o.Accounts = !noAccounts;
  return result;
}
