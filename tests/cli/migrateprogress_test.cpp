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

// A row of the engine's figures.
TVelPhaseStats Row(const char* name, int32_t total, int32_t succeeded, int32_t failed,
                   int32_t skipped = 0, int32_t inDoubt = 0, int32_t unfinished = 0) {
  TVelPhaseStats p;
  p.Name = name;
  p.Total = total;
  p.Succeeded = succeeded;
  p.Failed = failed;
  p.Handled = succeeded + failed;
  p.Skipped = skipped;
  p.InDoubt = inDoubt;
  p.Unfinished = unfinished;
  return p;
}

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

TEST(MigrateProgress, DurationsClocksAndSizes) {
  const std::vector<std::pair<long long, std::string>> clocks = {
      {0, "00:00"}, {72000, "01:12"}, {3599999, "59:59"}, {3600000, "1:00:00"}, {-1, "00:00"}};
  for (const auto& [ms, text] : clocks)
    EXPECT_EQ(FormatClock(milliseconds(ms)), text) << ms;
  const std::vector<std::pair<int64_t, std::string>> sizes = {{0, "0 B"},
                                                              {1023, "1023 B"},
                                                              {1024, "1.0 KiB"},
                                                              {1536, "1.5 KiB"},
                                                              {9465644, "9.0 MiB"},
                                                              {int64_t{3} << 30, "3.0 GiB"},
                                                              {int64_t{5} << 40, "5.0 TiB"},
                                                              {int64_t{2048} << 40, "2048.0 TiB"}};
  for (const auto& [bytes, text] : sizes)
    EXPECT_EQ(FormatBytes(bytes), text) << bytes;
}

// Records done of the row's total, the rate and the time left, each once it is known.
TEST(MigrateProgress, LiveLineShowsPhaseBarPercentFiguresStatusAndTime) {
  ShippedLanguage english("en");
  struct Case {
    TVelLiveFigures Figures;
    const char* Line;
  };
  const Case cases[] = {
      {{140, 400, 12.4, milliseconds(31000)},
       "label         [#######.............]  35%  140/400  12 items/s  00:31 left  Label "
       "\"Support\"...  01:12"},
      {{140, 400, 0.26, std::nullopt},
       "label         [#######.............]  35%  140/400  0.3 items/s  Label \"Support\"...  "
       "01:12"},
      {{140, 400, std::nullopt, std::nullopt},
       "label         [#######.............]  35%  140/400  Label \"Support\"...  01:12"},
      // Before the phase has read its records.
      {{0, -1, std::nullopt, std::nullopt},
       "label         [#######.............]  35%  Label \"Support\"...  01:12"},
      {{7, -1, std::nullopt, milliseconds(4000000)},
       "label         [#######.............]  35%  7  1:06:40 left  Label \"Support\"...  01:12"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatProgressLine("label", 35, c.Figures, "Label \"Support\"...",
                                 milliseconds(72000), 200),
              c.Line);
}

TEST(MigrateProgress, LiveLineClampsThePercentage) {
  EXPECT_NE(FormatProgressLine("ticket", 140, {}, "", milliseconds(0), 200)
                .find("[####################] 100%"),
            std::string::npos);
  EXPECT_NE(FormatProgressLine("ticket", -3, {}, "", milliseconds(0), 200)
                .find("[....................]   0%"),
            std::string::npos);
}

TEST(MigrateProgress, LiveLineFitsTheWidthWithoutCuttingACharacter) {
  ShippedLanguage english("en");
  // Umlauts are two bytes each in UTF-8; the width counts characters.
  const std::string status =
      "Benutzer \"J\xC3\xB6rg M\xC3\xBCller-L\xC3\xBC\xC3\xBC\" konvertieren...";
  const TVelLiveFigures figures = {1234, 5000, 123.4, milliseconds(61000)};
  // What gives way as the terminal narrows: the status (shortened, then left out), the rate,
  // the time left; the elapsed time stays at the end as long as it can.
  struct Case {
    size_t Width;
    std::vector<std::string> Shown;
    std::vector<std::string> Gone;
  };
  const std::vector<Case> cases = {
      {200, {"1234/5000  123 items/s  01:01 left  " + status + "  00:01"}, {}},
      {100, {"1234/5000  123 items/s  01:01 left  Benutzer \"J...  00:01"}, {}},
      {84, {"1234/5000  123 items/s  01:01 left  00:01"}, {"Benutzer"}},
      {79, {"1234/5000  01:01 left  00:01"}, {"items/s", "Benutzer"}},
      {60, {"[##########..........]  50%  1234/5000  00:01"}, {"items/s", "left"}},
      {40, {"user account  [##########"}, {"00:01"}},
      {10, {"user accou"}, {}},
  };
  for (const Case& c : cases) {
    const std::string line =
        FormatProgressLine("user account", 50, figures, status, milliseconds(1000), c.Width);
    EXPECT_LE(Utf8Length(line), c.Width) << c.Width;
    EXPECT_EQ(Utf8Prefix(line, Utf8Length(line)), line);
    // No lead byte without its continuation.
    EXPECT_LT(static_cast<unsigned char>(line.back()), 0x80) << c.Width;
    for (const std::string& text : c.Shown)
      EXPECT_NE(line.find(text), std::string::npos) << c.Width << ": " << line;
    for (const std::string& text : c.Gone)
      EXPECT_EQ(line.find(text), std::string::npos) << c.Width << ": " << line;
  }
}

// Per row the records in the source, migrated now and earlier, failed, in doubt and remaining;
// a record a stop cut short is not migrated yet. The total adds up the rows.
TEST(MigrateProgress, SummaryTableReconcilesEachPhaseWithTheSource) {
  ShippedLanguage english("en");
  std::vector<TVelPhaseStats> phases = {
      Row("user account", 12, 11, 1),
      // A resumed phase: 1000 migrated before, two of this run's in doubt.
      Row("label", 1234, 234, 0, 1000, 2),
      // Stopped: 40 of 300 handled, one of them cut short; the rest not reached.
      Row("ticket", 300, 39, 1, 0, 0, 1),
      // An error before the phase read its records.
      Row("textblock", -1, 0, 0)};
  phases[0].Duration = milliseconds(400);
  phases[1].Duration = milliseconds(1600);
  const std::string table = FormatSummaryTable(phases);
  const std::vector<std::string> lines = Lines(table);
  ASSERT_EQ(lines.size(), 8u) << table;
  EXPECT_EQ(lines[0],
            "Phase         Source  Migrated  Earlier  Failed  In doubt  Remaining  Duration");
  EXPECT_EQ(lines[1], std::string(lines[0].size(), '-'));
  EXPECT_EQ(lines[2],
            "user account      12        11        0       1         0          1    400 ms");
  EXPECT_EQ(lines[3],
            "label           1234       234     1000       0         2          0     1.6 s");
  EXPECT_EQ(lines[4],
            "ticket           300        38        0       1         0        262      0 ms");
  EXPECT_EQ(lines[5],
            "textblock          -         0        0       0         0          -      0 ms");
  EXPECT_EQ(lines[6], lines[1]);
  EXPECT_EQ(lines[7],
            "total           1546       283     1000       2         2        263     2.0 s");
  // In the source = migrated now + earlier + remaining, row by row.
  for (const TVelPhaseStats& p : phases)
    if (p.Total >= 0) {
      EXPECT_EQ(p.Total, (p.Succeeded - p.Unfinished) + p.Skipped + p.Remaining());
    }
}

// A dry run says what would be created and what would fail; nothing was migrated earlier.
TEST(MigrateProgress, TheDryRunTableSaysWhatWouldHappen) {
  ShippedLanguage english("en");
  const std::vector<std::string> lines =
      Lines(FormatSummaryTable({Row("ticket", 30, 29, 1)}, true));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Phase   Source  Would create  Would fail  Duration");
  EXPECT_EQ(lines[2], "ticket      30            29           1      0 ms");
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
  p.Skipped = 4;
  EXPECT_EQ(FormatPhaseLine(p),
            "smtp account: 3 handled, 2 succeeded, 1 failed, 4 migrated earlier (1.5 s)");
}

// The engine's rows as it gives them: the label phase's second pass is a row of its own, a name
// the front end does not know is shown as it stands, and the total adds up the rows.
TEST(MigrateProgress, SummaryShowsEveryRowTheEngineGives) {
  ShippedLanguage english("en");
  const std::vector<TVelPhaseStats> phases = {Row("label", 8, 8, 0), Row("label parent", 8, 8, 0),
                                              Row("label (sorting \xFC)", 8, 8, 0),
                                              Row("ticket", 5, 4, 1)};
  const std::vector<std::string> lines = Lines(FormatSummaryTable(phases));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[2].rfind("label ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("label parent ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("label (sorting \xC3\xBC)", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind("ticket ", 0), 0u) << lines[5];
  EXPECT_NE(lines[7].find("29        28        0       1"), std::string::npos) << lines[7];
  // Columns stay aligned whatever the names: every row as wide as the heading.
  for (size_t i : {2u, 3u, 4u, 5u, 7u})
    EXPECT_EQ(Utf8Length(lines[i]), Utf8Length(lines[0])) << lines[i];
  EXPECT_EQ(FormatPhaseLine(phases[2]),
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
  EXPECT_EQ(lines[0],
            "Phase           Quelle  Migriert  Früher  Fehlgeschlagen  Ungewiss  Offen  Dauer");
  EXPECT_EQ(lines[4].rfind("gesamt", 0), 0u) << lines[4];
  // The bar stays in place: the phase column is as wide as the longest title
  // ("Label-Hierarchie").
  EXPECT_EQ(FormatProgressLine("Labels", 0, {}, "", milliseconds(0), 200).find('['), 18u);
  EXPECT_EQ(FormatProgressLine("Benutzerkonten", 0, {}, "", milliseconds(0), 200).find('['), 18u);
  EXPECT_NE(
      FormatProgressLine("Tickets", 0, {3, 9, 2.5, milliseconds(5000)}, "", milliseconds(0), 200)
          .find("3/9  2.5 Objekte/s  noch 00:05"),
      std::string::npos);
}

}  // namespace
