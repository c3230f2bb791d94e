#include "cli/vel_migrateprogress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/migrate_language.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  return lines;
}

using std::chrono::milliseconds;

TEST(MigrateProgress, Durations) {
  const std::vector<std::pair<long long, std::string>> cases = {
      {0, "0 ms"},        {999, "999 ms"},      {1000, "1.0 s"},
      {12345, "12.3 s"},  {59999, "59.9 s"},    {60000, "1:00"},
      {3599999, "59:59"}, {3600000, "1:00:00"}, {90061000, "25:01:01"},
      {-5, "0 ms"},
  };
  for (const auto& [ms, text] : cases)
    EXPECT_EQ(FormatDuration(milliseconds(ms)), text) << ms;
}

TEST(MigrateProgress, LiveLineShowsPhaseBarPercentStatusAndTime) {
  ShippedLanguage english("en");
  const std::string line = FormatProgressLine("label", 35, "Label \"Support\" konvertieren...",
                                              milliseconds(72000), 200);
  EXPECT_EQ(line,
            "label         [#######.............]  35%  Label \"Support\" konvertieren...  01:12");
}

TEST(MigrateProgress, LiveLineClampsThePercentage) {
  EXPECT_NE(FormatProgressLine("ticket", 140, "", milliseconds(0), 200)
                .find("[####################] 100%"),
            std::string::npos);
  EXPECT_NE(FormatProgressLine("ticket", -3, "", milliseconds(0), 200)
                .find("[....................]   0%"),
            std::string::npos);
}

TEST(MigrateProgress, LiveLineFitsTheWidthWithoutCuttingACharacter) {
  // Umlauts are two bytes each in UTF-8; the width counts characters.
  const std::string status =
      "Benutzer \"J\xC3\xB6rg M\xC3\xBCller-L\xC3\xBC\xC3\xBC\" konvertieren...";
  for (size_t width : {10u, 40u, 50u, 60u, 79u, 120u}) {
    const std::string line =
        FormatProgressLine("user account", 50, status, milliseconds(1000), width);
    EXPECT_LE(Utf8Length(line), width) << width;
    EXPECT_EQ(Utf8Prefix(line, Utf8Length(line)), line);
    // No lead byte without its continuation.
    const unsigned char last = static_cast<unsigned char>(line.back());
    EXPECT_TRUE(last < 0x80) << width;
    if (width >= 60) {
      EXPECT_NE(line.find("00:01"), std::string::npos) << line;
    }
  }
  const std::string wide = FormatProgressLine("user account", 50, status, milliseconds(0), 200);
  EXPECT_NE(wide.find(status), std::string::npos);
}

TEST(MigrateProgress, SummaryTableAddsUpThePhases) {
  ShippedLanguage english("en");
  std::vector<TVelPhaseStats> phases(2);
  phases[0].Name = "user account";
  phases[0].Handled = 12;
  phases[0].Succeeded = 11;
  phases[0].Failed = 1;
  phases[0].Duration = milliseconds(400);
  phases[1].Name = "label";
  phases[1].Handled = 1234;
  phases[1].Succeeded = 1234;
  phases[1].Duration = milliseconds(1600);
  const std::string table = FormatSummaryTable(phases);
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 6u) << table;
  EXPECT_EQ(lines[0], "Phase         Handled  Succeeded  Failed  Duration");
  EXPECT_EQ(lines[2], "user account       12         11       1    400 ms");
  EXPECT_EQ(lines[3], "label            1234       1234       0     1.6 s");
  EXPECT_EQ(lines[5], "total            1246       1245       1     2.0 s");
  EXPECT_EQ(lines[1], std::string(lines[0].size(), '-'));
}

TEST(MigrateProgress, PhaseLine) {
  ShippedLanguage english("en");
  TVelPhaseStats p;
  p.Name = "smtp account";
  p.Handled = 3;
  p.Succeeded = 2;
  p.Failed = 1;
  p.Duration = milliseconds(1500);
  EXPECT_EQ(FormatPhaseLine(p), "smtp account: 3 handled, 2 succeeded, 1 failed (1.5 s)");
}

// The engine's rows as it gives them: a phase reported in two passes is two rows, a name the
// front end does not know is shown as it stands, and the total adds up the rows.
TEST(MigrateProgress, SummaryShowsEveryRowTheEngineGives) {
  ShippedLanguage english("en");
  std::vector<TVelPhaseStats> phases(3);
  phases[0].Name = "label";
  phases[0].Handled = phases[0].Succeeded = 8;
  phases[1].Name = "label (sorting \xFC)";  // Windows-1252, as the engine names it
  phases[1].Handled = phases[1].Succeeded = 8;
  phases[2].Name = "ticket";
  phases[2].Handled = 5;
  phases[2].Succeeded = 4;
  phases[2].Failed = 1;
  const std::vector<std::string> lines = Lines(FormatSummaryTable(phases));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2].rfind("label ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("label (sorting \xC3\xBC)", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("ticket ", 0), 0u) << lines[4];
  EXPECT_NE(lines[6].find("21         20       1"), std::string::npos) << lines[6];
  // Columns stay aligned whatever the names: every row as wide as the heading.
  for (size_t i : {2u, 3u, 4u, 6u})
    EXPECT_EQ(Utf8Length(lines[i]), Utf8Length(lines[0])) << lines[i];
  EXPECT_EQ(FormatPhaseLine(phases[1]),
            "label (sorting \xC3\xBC): 8 handled, 8 succeeded, 0 failed (0 ms)");
}

TEST(MigrateProgress, TextsFollowTheLanguage) {
  ShippedLanguage german("de");
  TVelPhaseStats p;
  p.Name = "user account";
  p.Handled = 3;
  p.Succeeded = 3;
  EXPECT_EQ(FormatPhaseLine(p),
            "Benutzerkonten: 3 bearbeitet, 3 erfolgreich, 0 fehlgeschlagen (0 ms)");
  const std::vector<std::string> lines = Lines(FormatSummaryTable({p}));
  EXPECT_EQ(lines[0].rfind("Phase           Bearbeitet  Erfolgreich  Fehlgeschlagen  Dauer", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[4].rfind("gesamt", 0), 0u) << lines[4];
  // The bar stays in place: the phase column is as wide as the longest title
  // ("Label-Hierarchie").
  EXPECT_EQ(FormatProgressLine("Labels", 0, "", milliseconds(0), 200).find('['), 18u);
  EXPECT_EQ(FormatProgressLine("Benutzerkonten", 0, "", milliseconds(0), 200).find('['), 18u);
}

}  // namespace
