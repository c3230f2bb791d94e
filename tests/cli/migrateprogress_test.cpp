#include "cli/vel_migrateprogress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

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
  std::istringstream in(table);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  ASSERT_EQ(lines.size(), 6u) << table;
  EXPECT_EQ(lines[0], "Phase         Handled  Succeeded  Failed  Duration");
  EXPECT_EQ(lines[2], "user account       12         11       1    400 ms");
  EXPECT_EQ(lines[3], "label            1234       1234       0     1.6 s");
  EXPECT_EQ(lines[5], "total            1246       1245       1     2.0 s");
  EXPECT_EQ(lines[1], std::string(lines[0].size(), '-'));
}

TEST(MigrateProgress, PhaseLine) {
  TVelPhaseStats p;
  p.Name = "smtp account";
  p.Handled = 3;
  p.Succeeded = 2;
  p.Failed = 1;
  p.Duration = milliseconds(1500);
  EXPECT_EQ(FormatPhaseLine(p), "smtp account: 3 handled, 2 succeeded, 1 failed (1.5 s)");
}

}  // namespace
